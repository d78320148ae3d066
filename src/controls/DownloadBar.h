// A bar across the bottom of a page that follows one file the page is
// downloading: its progress, then the finished file with a way to its
// folder, or that it failed. It lies over the page as the hall's other
// in-page bar does, with the same colours, and its buttons are drawn from the
// skin. It only shows what it is told; the close button hides it, and the
// owner deletes it.
#pragma once

#include "controls/PageEdgeBar.h"

class QLabel;
class QHBoxLayout;

class CDownloadBar final : public CPageEdgeBar
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 34;
    enum class Phase { Running, Finished, Failed };

    // The bar belongs to the page widget it lies over.
    explicit CDownloadBar(QWidget *page);
    Q_DISABLE_COPY_MOVE(CDownloadBar)

    // total below 1 is unknown: the bar then shows the bytes so far.
    void ShowProgress(const QString &fileName, qint64 received, qint64 total);
    void ShowFinished(const QString &fileName);
    // why: a short reason in Chinese, or empty.
    void ShowFailed(const QString &fileName, const QString &why);

    Phase CurrentPhase() const { return m_phase; }
    QString Text() const;
    // Per mille done while running with a known size; -1 otherwise.
    int Progress() const { return m_permille; }
    // For tests and the gallery: the buttons by what they do.
    QWidget *OpenFolderButton() const { return m_openFolder; }
    QWidget *CancelButton() const { return m_cancel; }
    QWidget *CloseButton() const { return m_close; }

    // "12.5 MB" style.
    static QString SizeText(qint64 bytes);

signals:
    void OpenFolderClicked();
    void CancelClicked();
    // The player closed the bar (it is hidden already).
    void Closed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QWidget *m_progress;
    QWidget *m_openFolder;
    QWidget *m_cancel;
    QWidget *m_close;
    Phase m_phase = Phase::Running;
    int m_permille = -1;
};
