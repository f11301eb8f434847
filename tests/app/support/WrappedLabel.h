#pragma once

#include <QLabel>
#include <QTextLayout>
#include <QtMath>

#include <vector>

namespace OptariumTest {

// A word-wrapping label's text laid out as the label lays it out at its current width.
struct WrappedLabel
{
    struct Line
    {
        QString text;
        qreal width = 0; // natural width of the line's text
    };

    std::vector<Line> lines;
    int availableWidth = 0;
    qreal height = 0;
};

inline WrappedLabel wrappedLabel(const QLabel *label)
{
    WrappedLabel wrapped;
    wrapped.availableWidth = label->contentsRect().width();
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrapped.availableWidth);
        wrapped.lines.push_back(
            {layout.text().mid(line.textStart(), line.textLength()), line.naturalTextWidth()});
        wrapped.height += line.height();
    }
    layout.endLayout();
    return wrapped;
}

// Every line fits the label's width and the label is tall enough for all of them: the
// label shows its whole text.
inline bool showsWhole(const QLabel *label)
{
    const WrappedLabel wrapped = wrappedLabel(label);
    for (const WrappedLabel::Line &line : wrapped.lines)
        if (line.width > wrapped.availableWidth)
            return false;
    return label->contentsRect().height() >= qFloor(wrapped.height);
}

} // namespace OptariumTest
