// The cabinet install with its progress bar. It starts once the window
// shows; on failure it stays and the player can only cancel.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg final : public QDialog
{
    Q_OBJECT
public:
    CProgressDlg(const QString &packagePath, QWidget *parent = nullptr);

    bool TookOver() const { return m_tookOver; }

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void RunInstall();

    QString m_packagePath;
    QProgressBar *m_progress;
    QLabel *m_status;
    QPushButton *m_next;
    bool m_started = false;
    bool m_tookOver = false;
};
