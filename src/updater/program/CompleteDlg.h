// The end of a cabinet install: says it is done and offers to start the
// hall again.
#pragma once

#include <QDialog>

class QCheckBox;

class CCompleteDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CCompleteDlg(QWidget *parent = nullptr);
    bool RunHall() const;

private:
    QCheckBox *m_runHall;
};
