// The search box above the game tree: the words typed show, in a list under
// the box, the game servers whose full name or host name holds them all;
// choosing one opens it.
#pragma once

#include "catalogue/GameSearch.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <array>

class GameCatalogue;
class QueryResultModel;
class SkinElement;
struct GameRecord;

// The box: keeps whether the player is typing or the cue text shows.
class QueryEdit final : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int ControlId = 1;
    explicit QueryEdit(QWidget *parent);

    bool TypingMode() const { return m_typing; }
    void ShowCue();
    // The box's text while typing; empty while the cue shows.
    QString TypedText() const { return m_typing ? text() : QString(); }
    void SetTextColours(const QColor &typed, const QColor &cue);

signals:
    void TypingModeChanged(bool on);             // 0x5C8
    void MoveIntoList();                         // 0x5C5
    void EnterPressed();                         // Enter with text
    void FocusLost();                            // 0x5C4
    void SearchAgain();                          // focus back while typing

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetTyping(bool on);
    bool m_typing = false;
    QColor m_typedColour = Qt::black;
    QColor m_cueColour{200, 200, 200};
};

// The drop-down list: rows follow the mouse, a release chooses the row's
// name, a double click or Enter opens its game.
class QueryList final : public QListView
{
    Q_OBJECT
public:
    static constexpr int ControlId = 2;
    explicit QueryList(QWidget *parent);
    int HoverRow() const { return m_hoverRow; }
    void ResetHover() { m_hoverRow = -1; }

signals:
    void RowReleased(int row);  // 0x5C7
    void RowActivated(int row); // double click, Enter

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_hoverRow = -1;
};

class QueryItemBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ControlId = 394;
    static constexpr int MaxVisibleRows = 10;
    static constexpr int RowHeight = 16;
    static QString CueText() { return QStringLiteral("请输入关键字查找游戏区服"); }
    enum ClearState { ClearNormal = 0, ClearHover = 1, ClearPressed = 2, ClearDisabled = 3 };

    explicit QueryItemBar(QWidget *parent);
    ~QueryItemBar() override;

    void SetCatalogue(GameCatalogue *catalogue);
    // The catalogue's records were replaced: results that point at them go.
    void CatalogueChanged();
    // Elements 34 qbResert to 40 qbLockLight, in that order (after every
    // skin load); none keeps the built-in look.
    void SetElements(const std::array<const SkinElement *, 7> &elements);
    // The bar's own height: the font's height, twice the frame border, and 8.
    int BarHeight() const;

    QueryEdit *Edit() const { return m_edit; }
    QueryList *List() const { return m_list; }
    // The games the list shows, in row order.
    const std::vector<GameRecord *> &Results() const { return m_results; }
    bool ListShown() const;
    ClearState ClearButtonState() const { return m_clearState; }
    QRect ClearButtonRect() const;

signals:
    // A chosen game's address, to open as a page.
    void OpenUrlRequested(const QString &address);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void OnTextChanged();
    void OnEnter();
    void MoveIntoList();
    void OpenRow(int row);
    void PutNameInEdit(int row);
    void HideList();
    void OnFocusChanged(QWidget *old, QWidget *now);
    void UpdateClearState();
    void SetClearState(ClearState state);
    void Relayout();
    int FrameBorder() const;

    QueryEdit *m_edit;
    QueryList *m_list;
    QueryResultModel *m_model;
    GameCatalogue *m_catalogue = nullptr;
    GameSearch m_search;
    std::vector<GameRecord *> m_results;
    std::array<const SkinElement *, 7> m_elements{};
    ClearState m_clearState = ClearDisabled;
    bool m_clearHeld = false;
};
