#pragma once

#include "Optarium/Kit/Spring.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QVariantAnimation;

namespace Optarium {

// The spring of scroll-into-view movements, shared with the settings window.
Kit::Spring revealSpring();

// Scrolls a list so that a row, and optionally content below it, comes into view with a
// short ease-out, never upwards and never so far that the row slips under a sticky header.
// One per list; main thread only.
//
// The list paints its rows itself, so instead of probe widgets the list gives a locator
// that answers where a row key is laid out (document coordinates, y downwards); a key the
// list does not lay out now (never shown, or its data gone) answers nothing.
class ListReveal final : public QObject
{
    Q_OBJECT

public:
    using Locator = std::function<std::optional<QRect>(const QString &key)>;

    // What the scroll decision reads, all in document coordinates.
    struct Geometry
    {
        QRect visible;             // the part of the document on screen
        int topInset = 0;          // of `visible`, hidden under window chrome
        QRect row;                 // the row to reveal
        std::optional<int> bottom; // bottom of the further content, when located
        int header = 0;            // height of the sticky header over the row
        int maxScroll = 0;         // the furthest the list can scroll
    };

    ListReveal(QAbstractScrollArea *area, Locator locator, QObject *parent = nullptr);
    ~ListReveal() override;

    // The scroll position to move to, or none when nothing needs to move.
    static std::optional<int> target(const Geometry &g);

    // `also`: keys of content below the row (only the last is used); `header`: the key of
    // the sticky header covering the top of the list.
    void reveal(const QString &id, const QStringList &also = {},
                const std::optional<QString> &header = std::nullopt);

    bool isAnimating() const;

private:
    QPointer<QAbstractScrollArea> m_area;
    Locator m_locator;
    QVariantAnimation *m_animation;
};

} // namespace Optarium
