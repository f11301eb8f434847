#include "Optarium/Kit/AccessibleGuard.h"

#include "Optarium/Kit/AccessibleEvents.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/AccessibleText.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QValidator>

#include <algorithm>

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
        // Outside the text at once: the bridge asks once per offset of a range it is sent.
        if (offset < 0 || offset >= characterCount())
            return QRect();
        const QString character = text(offset, offset + 1);
        if (character.isEmpty())
            return QRect();
        // Where the field's own text layout puts the character, unscrolled, as Qt tells it.
        QTextLayout layout(edit()->displayText(), edit()->font());
        QTextOption option = layout.textOption();
        option.setTextDirection(edit()->layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QFontMetrics metrics(edit()->font());
        QRect rect(int(line.cursorToX(offset)), edit()->textMargins().top(),
                   metrics.horizontalAdvance(character), metrics.height());
        rect.moveTo(edit()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    int offsetAtPoint(const QPoint &point) const override
    {
        return within(edit()->cursorPositionAt(edit()->mapFromGlobal(point)));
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
        edit()->setText(edit()->text().insert(within(offset), text));
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        const int start = within(startOffset);
        edit()->setText(
            edit()->text().replace(start, std::max(within(endOffset) - start, 0), text));
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    int within(int offset) const { return clampedOffset(offset, characterCount()); }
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
