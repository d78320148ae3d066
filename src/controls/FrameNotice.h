// A short message in a small bar over the top of the page area that goes
// away by itself after a few seconds: how the hall says where something went
// without a dialog that would stop a game.
#pragma once

#include <QBasicTimer>
#include <QString>
#include <QWidget>

class CFrameNotice final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ShowMs = 4000;

    // parent: the area the bar lies over (it follows its width).
    explicit CFrameNotice(QWidget *parent);

    // Shows the text (again, for its whole time); warning draws it as a problem.
    void ShowNotice(const QString &text, bool warning = false);
    QString Text() const { return m_text; }
    bool IsWarning() const { return m_warning; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Place();

    QString m_text;
    bool m_warning = false;
    QBasicTimer m_timer;
};
