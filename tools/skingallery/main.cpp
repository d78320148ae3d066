// Skin gallery: every skinned control of the hall in every state, for one
// skin and tint, or without any skin (the built-in look). A developer tool,
// not part of the hall.
//
//   skingallery [--skin NAME|none] [--hue H] [--saturation S] [--brightness B]
//               [--skins-folder DIR] [--png out.png]
//
// With --png it renders the window into the file and exits (works with
// QT_QPA_PLATFORM=offscreen).
#include "settings/AppSettings.h"
#include "controls/BitmapFrame.h"
#include "controls/BossKeyButton.h"
#include "controls/ButtonEx.h"
#include "controls/CloseBar.h"
#include "controls/LinkStatic.h"
#include "controls/PrettyBar.h"
#include "skin/SkinManager.h"
#include "controls/SkinResources.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

// Builds a developer window that shows each skinned control of the hall in each of its states, for
// one skin and tint or for the built-in look with no skin. Gallery stacks one section per control
// kind, and each sample control sits on a Stage that first paints what surrounds that control in
// the hall. Skin elements are looked up through the skin manager, so main must load and tint the
// skin before the Gallery is built. With --png, Render grabs the shown window and paints each
// focus target's cell over it again. The array is indexed by the state numbers 0 to 3 that
// putState and the column headers use.
const char *kStateNames[4] = {"normal 常态", "hover 悬停", "pressed 按下", "disabled 禁用"};

// Returns the current skin's element for the id. Every caller treats null as the skin lacking that
// element.
const SkinElement *element(SkinElementId id)
{
    return GetSkinManager()->GetElement(id);
}

// A panel that paints a backdrop before its children: a skin element (state
// 0) or a plain colour, as the control would find it in the hall.
class Stage : public QWidget
{
public:
    // The backdrop is called on each paint with the stage's whole rectangle. Qt paints the child
    // controls after this, so they always sit on top of it.
    Stage(QWidget *parent, std::function<void(QPainter &, const QRect &)> backdrop)
        : QWidget(parent), m_backdrop(std::move(backdrop))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The painter is not clipped here, so a backdrop may draw a larger rectangle and only the
        // part inside the stage appears.
        m_backdrop(p, rect());
    }

private:
    // Owned copy of the painting callable; the lambdas passed in capture only values, so nothing
    // they use can dangle.
    std::function<void(QPainter &, const QRect &)> m_backdrop;
};

// Backdrop: the element when the skin has it, else the colour.
std::function<void(QPainter &, const QRect &)> backdrop(SkinElementId id, QColor fallback, int top = 0)
{
    // The colour is filled first, so areas the element leaves transparent or uncovered still show
    // the fallback. A positive top moves the element's top edge down and leaves a band of plain
    // colour above it.
    return [id, fallback, top](QPainter &p, const QRect &r) {
        p.fillRect(r, fallback);
        if (const SkinElement *e = element(id))
            e->Draw(p, r.adjusted(0, top, 0, 0), 0);
    };
}

// Headings are 14 px bold and other captions 11 px regular; pixel sizes keep the text the same
// under any screen DPI setting.
QLabel *caption(const QString &text, QWidget *parent, bool heading = false)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(heading);
    f.setPixelSize(heading ? 14 : 11);
    label->setFont(f);
    return label;
}

// State 0 clears hover and pressed and enables the widget; 1 sets hover only, 2 sets pressed only,
// and 3 disables it. Any other value behaves like 0.
void putState(CSkinStateWidget *w, int state)
{
    w->SetHover(state == 1);
    w->SetPressed(state == 2);
    w->setEnabled(state != 3);
}

class Gallery : public QWidget
{
public:
    Gallery(const QString &title)
    {
        // Without autofill the palette colour would not be painted, and the gaps between stages
        // would show the parent's background instead.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(236, 239, 242));
        setPalette(pal);
        m_layout = new QVBoxLayout(this);
        m_layout->setSpacing(10);
        m_layout->addWidget(caption(title, this, true));
        // Sections appear from top to bottom in this call order. Each call adds its own heading
        // through section.
        addButtons();
        addBitmapButtons();
        addLinks();
        addCaptionBars();
        addToolbars();
        addBossKey();
        addFrames();
        addTabStrip();
        addElementSheet();
        // The final stretch takes any extra height, so the sections stay packed at the top when
        // the window is taller than the content.
        m_layout->addStretch(1);
    }

private:
    // Adds a heading and an empty box to the column and returns the box. The caller gives the box
    // its own layout, and the box owns that layout.
    QWidget *section(const QString &title)
    {
        m_layout->addWidget(caption(title, this, true));
        auto *box = new QWidget(this);
        m_layout->addWidget(box);
        return box;
    }

    // Skinned push buttons: four states of each element.
    void addButtons()
    {
        QWidget *box = section(QStringLiteral("CButtonEx — 皮肤元素 (button, btnLogin, dlgclose, btnSplitShow, btnSplitHide)"));
        auto *grid = new QGridLayout(box);
        struct Kind
        {
            SkinElementId id;
            const char *text;
        };
        const Kind kinds[] = {{SkinElementId::Button, "确定"},
                              {SkinElementId::BtnLogin, "登 录"},
                              {SkinElementId::DlgClose, ""},
                              {SkinElementId::BtnSplitShow, ""},
                              {SkinElementId::BtnSplitHide, ""}};
        // Row 0 holds the state headers in columns 1 to 4; column 0 of every later row holds the
        // element name.
        for (int s = 0; s < 4; ++s)
            grid->addWidget(caption(QString::fromUtf8(kStateNames[s]), box), 0, s + 1);
        int row = 1;
        for (const Kind &k : kinds) {
            grid->addWidget(caption(SkinElementName(k.id), box), row, 0);
            // The close button gets the title-band backdrop, the two pane toggles get the main
            // background on taller 60 px stages, and all other kinds get the dialog body.
            const bool onTitle = k.id == SkinElementId::DlgClose;
            const bool split = k.id == SkinElementId::BtnSplitShow || k.id == SkinElementId::BtnSplitHide;
            for (int s = 0; s < 4; ++s) {
                // Each button on what surrounds it in the hall: dialog
                // buttons on the dialog body, the close button on the
                // dialog's title band, the pane toggle on the toggle bar.
                Stage *stage = nullptr;
                if (onTitle) {
                    stage = new Stage(box, backdrop(SkinElementId::DlgFrame, QColor(3, 168, 219)));
                } else if (split) {
                    stage = new Stage(box, backdrop(SkinElementId::MainBg, QColor(255, 255, 255)));
                } else {
                    // The frame is drawn 20 px past the stage's left, right and bottom edges and
                    // 60 px above its top. Only a patch of its interior falls inside the stage,
                    // without its title band or edges.
                    stage = new Stage(box, [](QPainter &p, const QRect &r) {
                        p.fillRect(r, Qt::white);
                        if (const SkinElement *e = element(SkinElementId::DlgFrame))
                            e->Draw(p, r.adjusted(-20, -60, 20, 20), 0);
                    });
                }
                stage->setFixedSize(140, split ? 60 : 44);
                auto *b = new CButtonEx(stage);
                // At 80 x 26 on a 140 x 44 stage, the centring below places the button at (30, 9).
                b->resize(80, 26);
                b->SetText(QString::fromUtf8(k.text));
                b->SetSkinElement(element(k.id));
                // With no element, the close kind gets the close bitmaps and the other non-toggle
                // kinds get the push-button bitmaps. The two toggles get no bitmaps at all.
                if (!element(k.id)) {
                    // What the dialogs load when the skin lacks the element.
                    const bool close = k.id == SkinElementId::DlgClose;
                    if (close || !split) {
                        b->SetStateBitmap(CButtonEx::BitmapNormal, close ? BitmapId::CloseNormal : BitmapId::ButtonNormal);
                        b->SetStateBitmap(CButtonEx::BitmapHover, close ? BitmapId::CloseHover : BitmapId::ButtonHover);
                        b->SetStateBitmap(CButtonEx::BitmapPressed, close ? BitmapId::ClosePressed : BitmapId::ButtonPressed);
                    }
                }
                // Centring runs after the bitmaps are set and reads the button's size at this
                // point, so it follows whatever size the button ends up with.
                b->move((140 - b->width()) / 2, (stage->height() - b->height()) / 2);
                putState(b, s);
                grid->addWidget(stage, row, s + 1);
            }
            ++row;
        }
        // Column 5 stays empty and takes all spare width, so the four state columns keep their
        // natural width on the left.
        grid->setColumnStretch(5, 1);
    }

    // Buttons from the built-in bitmaps (as without a skin element).
    void addBitmapButtons()
    {
        QWidget *box = section(QStringLiteral("CButtonEx — 内置位图 162/163/161, 179/180/181 (无皮肤元素时)"));
        auto *grid = new QGridLayout(box);
        for (int s = 0; s < 4; ++s)
            grid->addWidget(caption(QString::fromUtf8(kStateNames[s]), box), 0, s + 1);
        // Column 5 shows the focus frame. Its button stays in state 0 and gets the focus only
        // inside Render or FocusDemo.
        grid->addWidget(caption(QStringLiteral("focus 焦点"), box), 0, 5);
        for (int kind = 0; kind < 2; ++kind) {
            grid->addWidget(caption(kind ? QStringLiteral("close") : QStringLiteral("login"), box), kind + 1, 0);
            for (int s = 0; s < 5; ++s) {
                // The close row uses the same blue as the title-band fallback in addButtons, and
                // the login row uses white.
                auto *stage = new Stage(box, [kind](QPainter &p, const QRect &r) {
                    p.fillRect(r, kind ? QColor(3, 168, 219) : QColor(255, 255, 255));
                });
                stage->setFixedSize(120, 40);
                auto *b = new CButtonEx(stage);
                if (kind == 0) {
                    b->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::ButtonNormal);
                    b->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::ButtonHover);
                    b->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ButtonPressed);
                    b->SetText(QStringLiteral("登陆"));
                } else {
                    b->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::CloseNormal);
                    b->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::CloseHover);
                    b->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ClosePressed);
                }
                b->move((120 - b->width()) / 2, (40 - b->height()) / 2);
                // Index 4 is outside the four states, so it maps to 0 and the focus column shows a
                // normal button.
                putState(b, s < 4 ? s : 0);
                if (s == 4)
                    m_focusTargets.push_back(b);
                grid->addWidget(stage, kind + 1, s + 1);
            }
        }
        grid->setColumnStretch(6, 1);
    }

    void addLinks()
    {
        QWidget *box = section(QStringLiteral("CLinkStatic"));
        auto *row = new QHBoxLayout(box);
        // These labels differ from kStateNames: the fourth cell shows the focus frame, and no link
        // is drawn disabled.
        const char *names[] = {"normal 常态", "hover 悬停", "pressed 按下", "focus 焦点 (tab stop)"};
        for (int s = 0; s < 4; ++s) {
            auto *stage = new Stage(box, [](QPainter &p, const QRect &r) { p.fillRect(r, Qt::white); });
            stage->setFixedSize(170, 44);
            auto *link = new CLinkStatic(stage);
            link->SetText(QStringLiteral("找回密码 Forgot?"));
            link->SetUrl(QStringLiteral("www.example.com"));
            link->setGeometry(8, 4, 154, 20);
            // The focus cell makes the link a tab stop with the underline and centre styles.
            // Instead of a state, it joins the focus targets that Render paints later.
            if (s == 3) {
                link->SetTabStop(true);
                link->SetLinkStyle(CLinkStatic::StyleUnderline | CLinkStatic::StyleCentre);
                m_focusTargets.push_back(link);
            } else {
                putState(link, s);
            }
            auto *label = caption(QString::fromUtf8(names[s]), stage);
            // The label sits under the link's 20 px row, inside the same 44 px stage.
            label->setGeometry(8, 26, 154, 16);
            row->addWidget(stage);
        }
        row->addStretch(1);
    }

    CCloseBar *makeCaptionBar(QWidget *parent)
    {
        auto *bar = new CCloseBar(parent);
        // The built-in caption bitmaps for the three states are loaded first, and the toolbar
        // element is bound after them. Both looks stay set on the bar.
        bar->InsertButton(0, 333);
        bar->LoadImageList(BitmapId::CaptionNormal, CCloseBar::ListNormal);
        bar->LoadImageList(BitmapId::CaptionHover, CCloseBar::ListHover);
        bar->LoadImageList(BitmapId::CaptionPressed, CCloseBar::ListPressed);
        bar->BindSkinElement(element(SkinElementId::MainToolbar));
        return bar;
    }

    void addCaptionBars()
    {
        QWidget *box = section(QStringLiteral("CCloseBar — 菜单/最小化/最大化/关闭 (maintoolbar, cbbNormal, cbbMax)"));
        auto *grid = new QGridLayout(box);
        // The main frame is drawn 200 px wider on each side and 200 px taller than the stage. Only
        // its top band across the middle shows, the part where the caption buttons sit in the
        // hall.
        auto frameBand = [](QPainter &p, const QRect &r) {
            p.fillRect(r, Qt::white);
            if (const SkinElement *e = element(SkinElementId::MainFrame))
                e->Draw(p, QRect(r.left() - 200, r.top(), r.width() + 400, r.height() + 200), 0);
        };
        auto fullBand = [](QPainter &p, const QRect &r) {
            p.fillRect(r, Qt::white);
            if (const SkinElement *e = element(SkinElementId::MaxTabLine))
                e->Draw(p, r, 0);
        };
        // Row per state; one bar per button so that every button shows it.
        const char *rows[] = {"normal 常态", "hover 悬停", "pressed 按下", "disabled 禁用", "maximised 最大化 / full screen 全屏"};
        for (int r = 0; r < 5; ++r) {
            grid->addWidget(caption(QString::fromUtf8(rows[r]), box), r, 0);
            // Hover and pressed rows get four bars, one for each button named in the section
            // title, so that each button shows the state. The maximised row gets two bars and
            // every other row one. For example, row 2 makes bars 0 to 3, and bar i marks only
            // button i hot and pressed.
            const int bars = (r == 1 || r == 2) ? 4 : (r == 4 ? 2 : 1);
            for (int i = 0; i < bars; ++i) {
                // Only the second bar of the last row is full screen, and only it gets the
                // full-screen tab-line backdrop.
                const bool full = r == 4 && i == 1;
                auto *stage = new Stage(box, full ? std::function<void(QPainter &, const QRect &)>(fullBand) : frameBand);
                stage->setFixedSize(150, 34);
                CCloseBar *bar = makeCaptionBar(stage);
                // The bar is right-aligned 4 px from the stage edge at y 7, so its position
                // depends on its own width after makeCaptionBar.
                bar->move(150 - bar->width() - 4, 7);
                if (r == 1)
                    bar->SetHotButton(i, CCloseBar::FlagHot);
                if (r == 2)
                    bar->SetHotButton(i, CCloseBar::FlagHot | CCloseBar::FlagPressed);
                if (r == 3)
                    for (int b = 0; b < bar->ButtonCount(); ++b)
                        bar->SetButtonState(b, CCloseBar::StateDisabled);
                // Size type 2 is set on both bars of the last row. They differ only in the
                // full-screen flag, which gives the maximised bar and the full-screen bar.
                if (r == 4) {
                    bar->SetSizeType(2);
                    bar->SetNotFullScreen(!full);
                }
                grid->addWidget(stage, r, i + 1);
            }
        }
        grid->setColumnStretch(5, 1);
    }

    CPrettyBar *makeToolbar(QWidget *parent)
    {
        auto *bar = new CPrettyBar(parent);
        bar->LoadToolBar(BitmapId::Toolbar);
        // Hover and pressed load the same hot strip, so these two rows can differ only in what the
        // bar itself adds for pressed items.
        bar->LoadStateList(BitmapId::ToolbarHot, CPrettyBar::ListHover);
        bar->LoadStateList(BitmapId::ToolbarHot, CPrettyBar::ListPressed);
        bar->LoadStateList(BitmapId::ToolbarDisabled, CPrettyBar::ListDisabled);
        bar->SetBackgroundBrush(QBrush(LoadKelmoBitmap(BitmapId::ToolbarBackground)));
        const QImage end = LoadKelmoBitmap(BitmapId::ToolbarEnd);
        bar->SetEndBitmaps(end, end);
        bar->SetBorders(1, 0, 1, 0);
        bar->SetBarStyle(CPrettyBar::AlignLeft | CPrettyBar::BorderBottom);
        bar->BindSkinElement(element(SkinElementId::Navigator));
        // The bar is laid out against a 400 x 60 parent rectangle, not against the 360 x 30 stage
        // it lives in.
        SkinRect layout{0, 0, 400, 60};
        bar->LayoutInParent(layout);
        return bar;
    }

    void addToolbars()
    {
        QWidget *box = section(QStringLiteral("CPrettyBar — 后退/前进/刷新/全屏 (navigator, urlEditBorder)"));
        auto *grid = new QGridLayout(box);
        const char *rows[] = {"normal 常态", "hover 悬停", "pressed 按下", "disabled 禁用", "checked 选中 (全屏)"};
        for (int r = 0; r < 5; ++r) {
            grid->addWidget(caption(QString::fromUtf8(rows[r]), box), r, 0);
            auto *stage = new Stage(box, [](QPainter &p, const QRect &rc) {
                p.fillRect(rc, Qt::white);
                if (const SkinElement *e = element(SkinElementId::UrlEditBorder))
                    e->Draw(p, rc, 0);
            });
            stage->setFixedSize(360, 30);
            CPrettyBar *bar = makeToolbar(stage);
            // Rows 1 to 3 give every item the same state. Row 0 leaves the items untouched, and
            // row 4 instead marks one command checked.
            for (int i = 0; i < bar->ItemCount(); ++i) {
                if (r == 1)
                    bar->SetItemState(i, CPrettyBar::ItemHot);
                if (r == 2)
                    bar->SetItemState(i, CPrettyBar::ItemHot | CPrettyBar::ItemPressed);
                if (r == 3)
                    bar->SetItemState(i, CPrettyBar::ItemDisabled);
            }
            if (r == 4)
                bar->SetCommandChecked(32772, true);
            auto *address = caption(QStringLiteral("http://www.kelmo.example/lobby/"), stage);
            QPalette grey = address->palette();
            grey.setColor(QPalette::WindowText, QColor(120, 132, 142));
            address->setPalette(grey);
            // The sample address starts 12 px right of the bar, so it follows the bar's width
            // after layout.
            address->setGeometry(bar->width() + 12, 6, 220, 18);
            grid->addWidget(stage, r, 1);
        }
        grid->setColumnStretch(2, 1);
    }

    void addBossKey()
    {
        QWidget *box = section(QStringLiteral("BossKeyButton (BossKeyBtn on BossKeyBG)"));
        auto *row = new QHBoxLayout(box);
        // Only normal, hover and pressed are shown here, so the disabled state never appears for
        // this control.
        for (int s = 0; s < 3; ++s) {
            auto *stage = new Stage(box, backdrop(SkinElementId::BossKeyBG, QColor(226, 243, 251)));
            stage->setFixedSize(180, 30);
            auto *button = new BossKeyButton(stage);
            button->SetSkinElement(element(SkinElementId::BossKeyBtn));
            // Each of the three buttons gets the same hotkey label, so the cells differ only in
            // state.
            button->UpdateBossKeyLabel(HotKeySetting{88, false, true, false});
            SkinRect layout{0, 0, 180, 30};
            button->LayoutInParent(layout);
            putState(button, s);
            row->addWidget(stage);
            row->addWidget(caption(QString::fromUtf8(kStateNames[s]), box));
        }
        // The note is added only when the skin lacks the element. The three empty stages then
        // still show the backdrop and headers.
        if (!element(SkinElementId::BossKeyBtn))
            row->addWidget(caption(QStringLiteral("(paints nothing without BossKeyBtn 无元素时不绘制)"), box));
        row->addStretch(1);
    }

    void addFrames()
    {
        QWidget *box = section(QStringLiteral("BitmapFrame 152-160 / dlgframe / userLogin"));
        auto *row = new QHBoxLayout(box);
        // The plain dialog is built only from the built-in frame bitmaps and ignores the skin.
        const BitmapFrame frame = LoadBitmapFrame(BitmapId::FrameFirst);
        auto *plain = new Stage(box, [frame](QPainter &p, const QRect &r) {
            DrawBitmapFrame(r, p, frame);
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setBold(true);
            p.setFont(f);
            // The title is drawn 10 px in from the left at a baseline 20 px below the top, in
            // white bold over the frame.
            p.drawText(r.adjusted(10, 0, 0, 0).topLeft() + QPoint(0, 20), QStringLiteral("关于 Kelmo游戏大厅"));
        });
        // The height is the frame's own height plus 80 px, but never less than 120 px. For
        // example, a 30 px frame gives 120 and a 60 px frame gives 140.
        plain->setFixedSize(260, qMax(120, BitmapFrameHeight(frame) + 80));
        auto *close = new CButtonEx(plain);
        close->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::CloseNormal);
        // The close button sits 6 px from the right and 5 px from the top. The OK button below
        // sits 12 px from the bottom-right corner, using each button's size after its bitmap is
        // set.
        close->move(260 - close->width() - 6, 5);
        auto *ok = new CButtonEx(plain);
        ok->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::ButtonNormal);
        ok->SetText(QStringLiteral("确定"));
        ok->move(260 - ok->width() - 12, plain->height() - ok->height() - 12);
        row->addWidget(plain);

        // The same mock dialog is drawn with each of the two frame elements; a missing one shows
        // grey with its name in brackets.
        for (SkinElementId id : {SkinElementId::DlgFrame, SkinElementId::UserLogin}) {
            auto *skinned = new Stage(box, [id](QPainter &p, const QRect &r) {
                p.fillRect(r, QColor(200, 200, 200));
                if (const SkinElement *e = element(id)) {
                    e->Draw(p, r, 0);
                    // The element draws its own title text at the top left over the whole
                    // rectangle. The message below is centred on the rectangle without its bottom
                    // 30 px, which keeps it clear of the OK button.
                    e->DrawText(p, QStringLiteral("确认退出"), r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, 0);
                    p.setPen(QColor(90, 90, 90));
                    p.drawText(r.adjusted(16, 0, 0, -30), Qt::AlignLeft | Qt::AlignVCenter,
                               QStringLiteral("您确定要退出Kelmo游戏大厅吗？"));
                } else {
                    p.drawText(r, Qt::AlignCenter, QStringLiteral("(no %1)").arg(SkinElementName(id)));
                }
            });
            skinned->setFixedSize(260, 140);
            auto *x = new CButtonEx(skinned);
            // The close and OK buttons take their skin elements even when the skin lacks them, so
            // they show exactly what those elements give.
            x->SetSkinElement(element(SkinElementId::DlgClose));
            x->move(260 - x->width() - 6, 5);
            auto *yes = new CButtonEx(skinned);
            yes->resize(80, 26);
            yes->SetSkinElement(element(SkinElementId::Button));
            yes->SetText(QStringLiteral("确定"));
            yes->move(260 - yes->width() - 12, 140 - yes->height() - 12);
            row->addWidget(skinned);
        }
        // The chooser's preview picture (tinted with the skin).
        auto *preview = new Stage(box, [](QPainter &p, const QRect &r) {
            p.fillRect(r, QColor(236, 239, 242));
            // The picture is drawn at its own size 20 px down, under the caption line. Nothing is
            // drawn when the manager gives no preview.
            if (const SkinBitmap *b = GetSkinManager()->PreviewBitmap())
                p.drawImage(QPoint(0, 20), b->current);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, r.width(), 18), Qt::AlignLeft, QStringLiteral("preview 预览"));
        });
        preview->setFixedSize(110, 122);
        row->addWidget(preview);
        row->addStretch(1);
    }

    // The tab strip's elements as the tab bar composes them.
    void addTabStrip()
    {
        QWidget *box = section(QStringLiteral("tabLine / tabCtrl / closePage / scrollLeft / scrollRight"));
        auto *row = new QHBoxLayout(box);
        auto *stage = new Stage(box, [](QPainter &p, const QRect &r) {
            p.fillRect(r, QColor(226, 243, 251));
            // The strip is drawn 28 px high across the full width; each piece is skipped on its
            // own when the skin lacks it.
            const SkinElement *strip = element(SkinElementId::TabLine);
            const SkinElement *tab = element(SkinElementId::TabCtrl);
            const SkinElement *close = element(SkinElementId::ClosePage);
            if (strip)
                strip->Draw(p, QRect(0, 0, r.width(), 28), 0);
            const char *titles[] = {"游戏大厅", "悬停的标签", "其他标签", "关闭悬停", "关闭按下"};
            // Tabs 0 to 2 show tab states 0, 1 and 2; tabs 3 and 4 stay in state 2 and show the
            // close button in hover and pressed.
            const int tabState[] = {0, 1, 2, 2, 2};
            const int closeState[] = {0, 0, 0, 1, 2};
            int x = 10;
            for (int i = 0; i < 5; ++i) {
                // Tabs are 118 px wide on a 120 px step, which leaves 2 px gaps. The first tab
                // covers x 10 to 127 and the fifth ends at 607.
                const QRect t(x, 2, 118, 28);
                if (tab) {
                    tab->Draw(p, t, tabState[i]);
                    // The close box ends 8 px inside the tab's right edge. For the first tab,
                    // right() is 127, so the box spans x 104 to 119 at y 8.
                    const QRect c(t.right() + 1 - 16 - 8, t.top() + 6, 16, 16);
                    if (close)
                        close->Draw(p, c, closeState[i]);
                    // The title starts 8 px in and is 118 - 37 = 81 px wide, which keeps it clear
                    // of the close box. Longer titles end in an ellipsis.
                    tab->DrawText(p, QString::fromUtf8(titles[i]), QRect(t.left() + 8, t.top(), t.width() - 16 - 16 - 5, t.height()),
                                  Qt::AlignVCenter | Qt::TextSingleLine | SkinElement::TextEndEllipsis, 0);
                }
                x += 120;
            }
            // Scroll buttons in states 0, 1, 2: left three, then right three.
            int sx = 10 + 5 * 120 + 8;
            for (SkinElementId id : {SkinElementId::ScrollLeft, SkinElementId::ScrollRight})
                for (int s = 0; s < 3; ++s, sx += 20)
                    if (const SkinElement *e = element(id))
                        e->Draw(p, QRect(sx, 3, 16, 22), s);
            // The full-screen strip is drawn as a second band from y 34, and its white label is
            // drawn over it whether or not the element exists.
            if (const SkinElement *max = element(SkinElementId::MaxTabLine))
                max->Draw(p, QRect(0, 34, r.width(), 28), 0);
            p.setPen(Qt::white);
            p.drawText(QRect(10, 34, 300, 28), Qt::AlignVCenter, QStringLiteral("maxTabLine (full screen 全屏)"));
        });
        stage->setFixedSize(760, 64);
        row->addWidget(stage);
        row->addStretch(1);
    }

    // Every element of the name table in each state it draws.
    void addElementSheet()
    {
        QWidget *box = section(QStringLiteral("Elements 0-40 by state (— = the skin lacks it)"));
        auto *grid = new QGridLayout(box);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(4);
        const int columns = 2;
        // Two columns: element id goes to row id / 2 and column id % 2, so ids 0 and 1 share row
        // 0.
        for (int id = 0; id < SkinElementCount; ++id) {
            // The element is looked up once, while the gallery is built. That is why main loads
            // and tints the skin before constructing the Gallery.
            const SkinElement *e = element(SkinElementId(id));
            auto *stage = new Stage(box, [id, e](QPainter &p, const QRect &r) {
                // Mid grey, so white glyphs and pale fills both show.
                p.fillRect(r, QColor(250, 250, 250));
                // The first 120 px hold the id and name on light grey; the grey area right of them
                // holds the state cells.
                p.fillRect(QRect(120, 0, r.width() - 120, r.height()), QColor(150, 162, 172));
                p.setPen(QColor(60, 60, 60));
                QFont f = p.font();
                f.setPixelSize(11);
                p.setFont(f);
                p.drawText(QRect(4, 0, 118, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                           QStringLiteral("%1 %2").arg(id).arg(SkinElementName(SkinElementId(id))));
                if (!e) {
                    p.setPen(Qt::white);
                    p.drawText(QRect(124, 0, 60, r.height()), Qt::AlignVCenter, QStringLiteral("—"));
                    return;
                }
                const QSize size = e->GetSize();
                // The element's size is clamped to 16 to 60 px wide and 12 to 30 px high, and a
                // size of zero or less takes the maximum. For example, 100 x 8 gives a 60 x 12
                // cell, and 0 x 0 gives 60 x 30.
                const int w = qBound(16, size.width() > 0 ? size.width() : 60, 60);
                const int h = qBound(12, size.height() > 0 ? size.height() : 30, 30);
                int x = 124;
                for (int state = 0; state < 4; ++state) {
                    const QRect cell(x, (r.height() - h) / 2, w, h);
                    // A state the element lacks is left blank, but its image list is still drawn.
                    if (e->HasState(state))
                        e->Draw(p, cell, state);
                    const SkinImageList list = e->CreateItemImageList(state);
                    for (int i = 0; i < list.Count(); ++i)
                        list.Draw(p, i, QPoint(x + i * (list.ImageSize().width() + 1), (r.height() - list.ImageSize().height()) / 2));
                    // The next state starts after the wider of the cell and the image list, plus a
                    // 6 px gap. For example, a 40 px cell with three 16 px images advances 51 + 6
                    // = 57.
                    x += qMax(w, list.Count() * (list.ImageSize().width() + 1)) + 6;
                }
            });
            stage->setFixedSize(580, 36);
            grid->addWidget(stage, id / columns, id % columns);
        }
    }

public:
    // Focus frames show only on the widget that has the focus: each focus
    // target takes it in turn and its stage is painted into the picture.
    QImage Render()
    {
        // No control keeps the focus that showing the window gave it.
        setFocusPolicy(Qt::StrongFocus);
        // The gallery itself takes the focus first, so the full grab below shows no focus frame on
        // any control.
        setFocus();
        // Processing events lets the focus change repaint before the grab. This needs the window
        // shown, which main does before calling Render.
        QCoreApplication::processEvents();
        QImage shot = grab().toImage();
        QPainter p(&shot);
        for (QWidget *target : m_focusTargets) {
            target->setFocus();
            QCoreApplication::processEvents();
            QWidget *stage = target->parentWidget();
            // Only the target's stage is grabbed again and drawn at its place in gallery
            // coordinates. Each focus frame lands in its own cell, while the rest of the shot
            // keeps its unfocused look. Every target's parent is a stage, so this finds the right
            // cell.
            p.drawImage(stage->mapTo(this, QPoint(0, 0)), stage->grab().toImage());
        }
        return shot;
    }

    // Only one widget can hold the focus on screen, so the window shows the last target, the
    // focusable link.
    void FocusDemo()
    {
        if (!m_focusTargets.empty())
            m_focusTargets.back()->setFocus();
    }

private:
    QVBoxLayout *m_layout;
    std::vector<QWidget *> m_focusTargets;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The application font is set before any widget is made, so every caption and control inherits
    // 12 px text.
    QApplication::setFont([] {
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        f.setPixelSize(12);
        return f;
    }());
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"skin", "Skin folder name, or none for the built-in look.", "name", "Default"},
        {"hue", "Hue, -180 to 180.", "h", "0"},
        {"saturation", "Saturation, -100 to 100.", "s", "0"},
        {"brightness", "Brightness, -100 to 100.", "b", "0"},
        {"skins-folder", "Folder holding the skins.", "dir"},
        {"png", "Render into this PNG file and exit.", "file"},
    });
    // The parser handles --help and unknown options itself and ends the program there.
    parser.process(app);

    SkinManager *manager = GetSkinManager();
    QString folder = parser.value("skins-folder");
    // Without --skins-folder, the Skins folder beside the executable is used when it exists, else
    // the folder named by KELMO_SKINS_SOURCE.
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath() + "/Skins";
        if (!QFileInfo(folder).isDir())
            folder = QStringLiteral(KELMO_SKINS_SOURCE);
    }
    manager->SetSkinsFolder(folder);
    manager->EnumerateSkins();
    const QString skin = parser.value("skin");
    // Qt's toInt gives 0 for text that is not a number, so bad tint values act as no tint. The
    // ranges given in the help are not checked here.
    const int hue = parser.value("hue").toInt();
    const int saturation = parser.value("saturation").toInt();
    const int brightness = parser.value("brightness").toInt();
    QString title = QStringLiteral("Skin gallery 皮肤画廊 — ");
    // The name none skips loading and tinting entirely, so the gallery shows the built-in look and
    // the tint values are ignored.
    if (skin != u"none") {
        const int position = manager->FindSkin(skin);
        if (position < 0) {
            std::fprintf(stderr, "skingallery: no skin \"%s\" in %s\n", qPrintable(skin), qPrintable(folder));
            return 1;
        }
        // The current skin stays stashed while LoadSkin runs and is released afterwards, whether
        // or not the load worked.
        manager->StashCurrentSkin();
        const bool loaded = manager->LoadSkin(position);
        manager->ReleaseStashedSkin();
        if (!loaded) {
            std::fprintf(stderr, "skingallery: skin \"%s\" did not load\n", qPrintable(skin));
            return 1;
        }
        // The tint is applied after the load, and before the Gallery fetches any element.
        manager->ApplyTint(hue, saturation, brightness);
        title += QStringLiteral("%1 (%2), hue %3, saturation %4, brightness %5")
                     .arg(skin, manager->GetSkinInfo(position)->displayName)
                     .arg(hue)
                     .arg(saturation)
                     .arg(brightness);
    } else {
        title += QStringLiteral("no skin: built-in look 无皮肤 (内置绘制)");
    }

    auto *gallery = new Gallery(title);
    gallery->setWindowTitle(QStringLiteral("skingallery"));
    gallery->adjustSize();
    const QString png = parser.value("png");
    // The PNG path shows the window so that grabs have something to capture, then deletes the
    // gallery before saving. A failed save exits with 1.
    if (!png.isEmpty()) {
        gallery->show();
        QCoreApplication::processEvents();
        const QImage shot = gallery->Render();
        delete gallery;
        if (!shot.save(png)) {
            std::fprintf(stderr, "skingallery: cannot write %s\n", qPrintable(png));
            return 1;
        }
        std::printf("skingallery: wrote %s (%dx%d)\n", qPrintable(png), shot.width(), shot.height());
        return 0;
    }
    // setWidget gives the scroll area ownership of the gallery, which is destroyed with the area
    // when main returns.
    QScrollArea area; // owns the gallery
    area.setWidget(gallery);
    // The area is 20 px wider than the gallery, up to 1400 px, and 900 px high; taller content
    // scrolls.
    area.resize(qMin(gallery->width() + 20, 1400), 900);
    area.show();
    // The focus is set after show, once the window exists, and stays on that link until the user
    // moves it.
    gallery->FocusDemo();
    return app.exec();
}
