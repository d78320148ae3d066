/*
 * Builds the closing dialog of a cabinet install: a bold centred message, a checkbox and a Finish
 * button; the caller reads RunHall after exec to decide whether to start the hall.
 */
#include "CompleteDlg.h"

#include "UpdaterText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CCompleteDlg::CCompleteDlg(QWidget *parent)
    : QDialog(parent), m_runHall(new QCheckBox(QStringLiteral("运行Kelmo游戏大厅"), this))
{
    setWindowTitle(UpdaterText::Title());
    setObjectName(QStringLiteral("complete"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Kelmo游戏大厅自动更新完成，按完成退出"), this);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    m_runHall->setObjectName(QStringLiteral("runHall"));
    // Checked by default, so just pressing Finish starts the hall again.
    m_runHall->setChecked(true);
    layout->addWidget(m_runHall);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *finish = new QPushButton(QStringLiteral("完成(&C)"), this);
    finish->setObjectName(QStringLiteral("finish"));
    finish->setDefault(true);
    buttons->addWidget(finish);
    layout->addLayout(buttons);
    // Only Finish accepts; closing the window rejects, which the caller treats as not starting the
    // hall.
    connect(finish, &QPushButton::clicked, this, &QDialog::accept);
}

bool CCompleteDlg::RunHall() const
{
    return m_runHall->isChecked();
}
