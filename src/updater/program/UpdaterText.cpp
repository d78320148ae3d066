/*
 * Routes updater messages by mode: an automated run (KELMO_UPDATER_ANSWER=ok) gets each as a line
 * on standard error, an interactive run gets an information box.
 */
#include "UpdaterText.h"

#include <QMessageBox>

#include <cstdio>

namespace {
bool automated()
{
    return qEnvironmentVariable("KELMO_UPDATER_ANSWER") == QLatin1String("ok");
}
} // namespace

void UpdaterReport(const QString &text)
{
    if (!automated())
        return;
    std::fprintf(stderr, "Update: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void UpdaterMessage(QWidget *parent, const QString &text)
{
    if (automated()) {
        UpdaterReport(text);
        return;
    }
    QMessageBox::information(parent, UpdaterText::Title(), text);
}
