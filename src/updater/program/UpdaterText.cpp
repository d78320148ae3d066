#include "UpdaterText.h"

#include <QMessageBox>

void UpdaterMessage(QWidget *parent, const QString &text)
{
    if (qEnvironmentVariable("KELMO_UPDATER_ANSWER") == QLatin1String("ok"))
        return;
    QMessageBox::information(parent, UpdaterText::Title(), text);
}
