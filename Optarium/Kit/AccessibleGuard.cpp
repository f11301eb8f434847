#include "Optarium/Kit/AccessibleGuard.h"

#include "Optarium/Kit/AccessibleEvents.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/AccessibleText.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGlyphRun>
#include <QLineEdit>
#include <QRawFont>
#include <QScrollBar>
#include <QTextLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

namespace {

// A scroll area as Qt presents it (the viewport, the containers of the bars that show and
// the corner widget, in that order), with every index checked against that list as it is now.
class ScrollAreaAccessible final : public QAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea *area)
        : QAccessibleWidget(area, QAccessible::Client)
    {}

    bool isValid() const override
    {
        const QAbstractScrollArea *area = this->area();
        return QAccessibleWidget::isValid() && area && area->viewport();
    }

    // A window's screen is a pane with the name its host gives it.
    QAccessible::Role role() const override
    {
        return accessibleScreenName(area()).isEmpty() ? QAccessible::Client : QAccessible::Pane;
    }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = accessibleScreenName(area());
        return text;
    }

    int childCount() const override { return int(parts().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList all = parts();
        return index >= 0 && index < all.size()
                   ? QAccessible::queryAccessibleInterface(all.at(index))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(parts().indexOf(static_cast<QWidget *>(child->object())));
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!area() || !area()->isVisible())
            return nullptr;
        for (QWidget *part : parts()) {
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        }
        return nullptr;
    }

private:
    QAbstractScrollArea *area() const { return qobject_cast<QAbstractScrollArea *>(widget()); }

    QWidgetList parts() const
    {
        QWidgetList list;
        const QAbstractScrollArea *area = this->area();
        if (!area)
            return list;
        if (QWidget *viewport = area->viewport())
            list.append(viewport);
        // A bar counts by the container the area lays it out in, while it shows.
        const std::pair<QScrollBar *, QLatin1StringView> bars[] = {
            {area->horizontalScrollBar(), "qt_scrollarea_hcontainer"_L1},
            {area->verticalScrollBar(), "qt_scrollarea_vcontainer"_L1}};
        for (const auto &[bar, container] : bars) {
            if (bar && bar->isVisible() && bar->parentWidget() &&
                bar->parentWidget()->objectName() == container)
                list.append(bar->parentWidget());
        }
        if (QWidget *corner = area->cornerWidget(); corner && corner->isVisible())
            list.append(corner);
        return list;
    }
};

// A line edit as Qt presents it, but for what a reader or a tool sends: Qt's own lookups of
// a word or sentence never return at some offsets (at the end of "search", at the start of
// "-50"), and its other methods compute with the offsets they are given unchecked (the
// character at 2147483647 asks for the text up to 2147483647 + 1). Every lookup here is the
// kit's bounded one, and every offset is kept within the text first.
class LineEditAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface
{
public:
    explicit LineEditAccessible(QLineEdit *edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        addControllingSignal(u"textChanged(const QString&)"_s);
        addControllingSignal(u"returnPressed()"_s);
    }

    QString text(QAccessible::Text t) const override
    {
        QString text;
        if (t == QAccessible::Value && edit()->echoMode() == QLineEdit::Normal)
            text = edit()->text();
        else if (t == QAccessible::Value && edit()->echoMode() != QLineEdit::NoEcho)
            text = QString(edit()->text().size(), u'*');
        if (text.isEmpty())
            text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Description)
            text = edit()->placeholderText();
        return text;
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        QString value = text;
        int position = 0;
        if (edit()->validator() &&
            edit()->validator()->validate(value, position) != QValidator::Acceptable)
            return;
        edit()->setText(value);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        if (edit()->isReadOnly())
            state.readOnly = true;
        if (edit()->echoMode() != QLineEdit::Normal)
            state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }
    // The reader's focus action is the user's request for the field.
    void doAction(const QString &name) override
    {
        if (name == setFocusAction())
            giveFocusAsAsked(edit());
        else
            QAccessibleWidget::doAction(name);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Text
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    // A line edit has no attributes; an offset outside the text has none either.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const bool inside = offset >= 0 && offset <= characterCount();
        *startOffset = *endOffset = inside ? offset : -1;
        return QString();
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    QRect characterRect(int offset) const override
    {
        // Outside the text at once, and without copying it: the bridge asks once per offset
        // of a range it is sent, up to 2^31 of them, and no text is longer than its maximum.
        if (offset < 0 || offset >= edit()->maxLength() || offset >= characterCount() ||
            edit()->echoMode() != QLineEdit::Normal)
            return QRect();
        const QTextLayout &laid = layout();
        const QTextLine line = laid.lineAt(0);
        const QRect caret = caretRect();
        const auto [from, to] = glyphSpan(laid, line, offset);
        const qreal origin = lineOrigin(line, caret);
        // The whole pixels that start within the glyph, so the centre of the rectangle lies
        // on it and the rectangles of neighbours neither overlap nor leave a gap.
        const int left = int(std::ceil(origin + std::min(from, to)));
        const int right = int(std::ceil(origin + std::max(from, to)));
        QRect rect(left, caret.y(), std::max(right - left, 0), qRound(line.height()));
        rect.moveTo(edit()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    // The character drawn at the point, as characterRect places it: of the characters around
    // the caret position nearest to it (glyphs of no width passed over), the one whose glyph
    // holds it.
    int offsetAtPoint(const QPoint &point) const override
    {
        const QTextLayout &laid = layout();
        const QTextLine line = laid.lineAt(0);
        const qreal x = edit()->mapFromGlobal(QPointF(point)).x() - lineOrigin(line, caretRect());
        const int caret = within(line.xToCursor(x));
        const int count = int(laid.text().size());
        for (int at = laid.previousCursorPosition(caret), glyphs = 0; at < count && glyphs < 3;) {
            const auto [from, to] = glyphSpan(laid, line, at);
            if (std::min(from, to) <= x && x < std::max(from, to))
                return at;
            glyphs += from != to;
            const int next = laid.nextCursorPosition(at);
            if (next == at)
                break;
            at = next;
        }
        return caret;
    }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0)
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + int(edit()->selectedText().size());
    }
    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset || edit()->echoMode() != QLineEdit::Normal)
            return QString();
        const int start = within(startOffset);
        return edit()->text().mid(start, within(endOffset) - start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override
    {
        return lookup(TextLookup::before, offset, boundaryType, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override
    {
        return lookup(TextLookup::after, offset, boundaryType, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        return lookup(TextLookup::at, offset, boundaryType, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setCursorPosition(int position) override { edit()->setCursorPosition(within(position)); }
    // From the start to the end, as given: an end before the start selects backwards.
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        const int start = within(startOffset);
        edit()->setSelection(start, within(endOffset) - start);
    }
    int characterCount() const override { return int(edit()->text().size()); }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        edit()->setCursorPosition(within(endIndex));
        edit()->setCursorPosition(within(startIndex));
    }

    // Editable text
    void deleteText(int startOffset, int endOffset) override
    {
        const int start = within(startOffset);
        edit()->setText(edit()->text().remove(start, std::max(within(endOffset) - start, 0)));
    }
    void insertText(int offset, const QString &text) override
    {
        const QString typed = typeable(text, edit()->maxLength() - characterCount());
        if (!typed.isEmpty())
            edit()->setText(edit()->text().insert(within(offset), typed));
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        const int start = within(startOffset);
        const int removed = std::max(within(endOffset) - start, 0);
        edit()->setText(edit()->text().replace(
            start, removed, typeable(text, edit()->maxLength() - characterCount() + removed)));
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    int within(int offset) const { return clampedOffset(offset, characterCount()); }

    // The field's shown text laid out as the field lays it out (its font, the direction its
    // text takes, trailing spaces kept), laid out again only when the text or font changes:
    // a reader asks the rectangle of every character of a range, one call each.
    const QTextLayout &layout() const
    {
        const QString shown = edit()->displayText();
        const QFont font = edit()->font();
        if (!m_laidOut || m_laidOut->text() != shown || m_laidOut->font() != font) {
            m_laidOut = std::make_unique<QTextLayout>(shown, font);
            m_laidOut->setCacheEnabled(true);
            QTextOption option = m_laidOut->textOption();
            option.setFlags(QTextOption::IncludeTrailingSpaces);
            m_laidOut->setTextOption(option);
            m_laidOut->beginLayout();
            m_laidOut->createLine();
            m_laidOut->endLayout();
        }
        return *m_laidOut;
    }
    // Where the glyph of the character at `offset` starts and ends on the line: an accent's
    // glyph is its letter's, both halves of a pair share one, and each letter of a ligature has
    // its share of it. A character drawn with no width has an empty span at its place.
    static std::pair<qreal, qreal> glyphSpan(const QTextLayout &laid, const QTextLine &line,
                                             int offset)
    {
        const int cluster =
            laid.isValidCursorPosition(offset) ? offset : laid.previousCursorPosition(offset);
        const int end = laid.nextCursorPosition(cluster);
        // Where it is drawn, by the advances the shaping gave its glyphs. Qt's caret places
        // are no guide: at the first character of a run whose direction differs from the one
        // before it, both edges stand at the end of the run before, and after a ligature in a
        // right-to-left run they stand on the characters that follow.
        const QList<QGlyphRun> runs =
            end > cluster ? line.glyphRuns(cluster, end - cluster) : QList<QGlyphRun>();
        const auto drawn = boundsOf(runs);
        if (!drawn) {
            // Laid out apart, with no glyph (a tab): where the caret stands before and after it.
            return {line.cursorToX(cluster, QTextLine::Leading),
                    line.cursorToX(cluster, QTextLine::Trailing)};
        }
        const bool inLigature = std::any_of(runs.cbegin(), runs.cend(), [](const QGlyphRun &run) {
            return run.flags().testFlag(QGlyphRun::SplitLigature);
        });
        const auto share = inLigature ? ligatureShare(laid, line, cluster) : std::nullopt;
        return share ? *share : *drawn;
    }
    // Where glyphs are drawn on the line, left to right; none when there are none. Qt gives a
    // run the bounds of the characters asked for, from their glyphs' advances as shaped (a
    // font's own advance of a mark's glyph is not the shaped one, which is none).
    static std::optional<std::pair<qreal, qreal>> boundsOf(const QList<QGlyphRun> &runs)
    {
        if (runs.isEmpty())
            return std::nullopt;
        qreal left = std::numeric_limits<qreal>::max();
        qreal right = std::numeric_limits<qreal>::lowest();
        for (const QGlyphRun &run : runs) {
            left = std::min(left, run.boundingRect().left());
            right = std::max(right, run.boundingRect().right());
        }
        return std::pair{left, right};
    }
    // The glyphs drawn for the characters [from, end), each with its place on the line.
    static QList<std::pair<quint32, qreal>> glyphsAt(const QTextLine &line, int from, int end)
    {
        QList<std::pair<quint32, qreal>> glyphs;
        for (const QGlyphRun &run : line.glyphRuns(from, end - from)) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
                glyphs.append({indexes.at(i), positions.at(i).x()});
        }
        return glyphs;
    }
    // The share of its ligature of the letter at `cluster`: the ligature's width split evenly
    // among its letters, the first at the run's leading edge. Qt's own bounds of a letter
    // split from its ligature lie a share too far in a right-to-left run, on the neighbour.
    static std::optional<std::pair<qreal, qreal>> ligatureShare(const QTextLayout &laid,
                                                                const QTextLine &line, int cluster)
    {
        // Neighbouring letters of one ligature are drawn with the same glyph at one place.
        const auto joined = [&](int before, int at) {
            const int after = laid.nextCursorPosition(at);
            const QList<std::pair<quint32, qreal>> earlier = glyphsAt(line, before, at);
            for (const auto &[glyph, x] : glyphsAt(line, at, after)) {
                for (const auto &[other, otherX] : earlier) {
                    if (glyph == other && std::abs(x - otherX) < 0.01)
                        return true;
                }
            }
            return false;
        };
        // A ligature joins a few letters; a search stops well past any.
        constexpr int longest = 8;
        const int lineEnd = line.textStart() + line.textLength();
        int first = cluster;
        for (int n = 0; n < longest && first > line.textStart(); ++n) {
            const int before = laid.previousCursorPosition(first);
            if (before == first || !joined(before, first))
                break;
            first = before;
        }
        int end = laid.nextCursorPosition(cluster);
        for (int n = 0; n < longest && end < lineEnd; ++n) {
            if (!joined(laid.previousCursorPosition(end), end))
                break;
            end = laid.nextCursorPosition(end);
        }
        const QList<QGlyphRun> whole = line.glyphRuns(first, end - first);
        const auto bounds = boundsOf(whole);
        int letters = 0;
        int index = 0;
        for (int at = first; at < end; at = laid.nextCursorPosition(at), ++letters) {
            if (at == cluster)
                index = letters;
        }
        if (!bounds || letters < 2)
            return std::nullopt;
        const auto [left, right] = *bounds;
        const qreal share = (right - left) / letters;
        if (whole.first().flags().testFlag(QGlyphRun::RightToLeft))
            return std::pair{right - (index + 1) * share, right - index * share};
        return std::pair{left + index * share, left + (index + 1) * share};
    }
    // The field's caret rectangle, in the field: its margins, alignment, vertical centring
    // and horizontal scroll are in it.
    QRect caretRect() const { return edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect(); }
    // Where x = 0 of the laid-out line is in the field. Qt's line edit draws its caret
    // rectangle from 5 px before the caret's rounded x.
    qreal lineOrigin(const QTextLine &line, const QRect &caret) const
    {
        return caret.x() + 5 - qRound(line.cursorToX(edit()->cursorPosition()));
    }
    // What of `text` a user could have typed, at most `room` UTF-16 units of it. Qt's bridge
    // pads an inserted text to the length a client gives with what memory holds (NULs, for a
    // length past the text): no D-Bus string carries a NUL, so the text ends at the first
    // one. Control characters and halves of a pair are left out; a pair that does not fit
    // is left out whole, so nothing is ever cut from the field's own text to make room.
    static QString typeable(const QString &text, qsizetype room)
    {
        QString typed;
        for (qsizetype i = 0; i < text.size() && typed.size() < room; ++i) {
            const QChar c = text.at(i);
            if (c.isNull())
                break;
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                if (typed.size() + 2 > room)
                    break;
                typed.append(c);
                typed.append(text.at(++i));
            } else if (!c.isSurrogate() && c.category() != QChar::Other_Control) {
                typed.append(c);
            }
        }
        return typed;
    }

    mutable std::unique_ptr<QTextLayout> m_laidOut;
    // A field that hides what is typed tells no word of it.
    QString lookup(TextLookup lookup, int offset, QAccessible::TextBoundaryType boundary,
                   int *startOffset, int *endOffset) const
    {
        if (edit()->echoMode() != QLineEdit::Normal) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        return accessibleTextItem(edit()->text(), cursorPosition(), lookup, offset, boundary,
                                  startOffset, endOffset);
    }
};

// Answers for the classes Qt's own factory answers with its scroll area and line edit
// interfaces. A class of ours with an interface of its own (or a role set on it) is answered
// first, when the lookup asks for the class itself, before it walks up to these.
QAccessibleInterface *guardFactory(const QString &className, QObject *object)
{
    if (className == "QLineEdit"_L1) {
        auto *edit = qobject_cast<QLineEdit *>(object);
        return edit ? new LineEditAccessible(edit) : nullptr;
    }
    if (className != "QAbstractScrollArea"_L1 && className != "QScrollArea"_L1)
        return nullptr;
    auto *area = qobject_cast<QAbstractScrollArea *>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

} // namespace

void installAccessibleGuard()
{
    // Factories installed later are asked first; Qt installs its own with the QApplication.
    Q_ASSERT(qobject_cast<QApplication *>(QCoreApplication::instance()));
    static const bool installed = [] {
        QAccessible::installFactory(guardFactory);
        installAccessibleEventMask();
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Optarium::Kit
