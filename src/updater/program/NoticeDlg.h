// The updater's first window: what the update brings, and the step that
// waits for every running hall to close and then installs the package by
// its kind.
#pragma once

#include "base/InstanceBlock.h"
#include "update/UpdateDescription.h"

#include <QDialog>

class QLabel;
class QPushButton;

class CNoticeDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CNoticeDlg(QWidget *parent = nullptr);
    ~CNoticeDlg() override;

    // Process ids of the slots whose hall still runs; dead slots are
    // cleared on the way.
    static QList<quint32> RunningHalls(InstanceBlockLayout &layout);

signals:
    // How the program should end: 2 after a package was handed on.
    void Finished(int exitCode);

private:
    void OnNext();
    bool InstallCabinet(const QString &package);
    bool StartProgramPackage(const QString &package, UpdateVersion version);

    InstanceBlock m_block;
    QLabel *m_changeLog;
    QPushButton *m_next;
};
