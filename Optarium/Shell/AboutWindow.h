#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLabel;

namespace Optarium::Shell {

// The word after "for" in the product header: the system the program runs on.
QString platformWord();

// The two-line product header: "Optarium for <system>" over "by vantrel". One accessibility
// element ("about.header"), read as "Optarium for Linux, by vantrel". Its type follows the
// user's text size (17 and 12 at the standard size); a title too wide for the header breaks
// after "Optarium". Its contents margins pad it.
class AboutHeader final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal titleSize = 17;
    static constexpr qreal bylineSize = 12;
    static constexpr int spacing = 2;

    explicit AboutHeader(Qt::Alignment alignment, QWidget *parent = nullptr);

    static QString accessibleText();
    // The title's and the byline's pixel sizes at the current text size.
    static qreal titlePixelSize();
    static qreal bylinePixelSize();
    bool titleWraps() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Qt::Alignment m_alignment;
};

// The About window's content: the application icon, the header and the selectable version.
class AboutWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fixedWidth = 320;

    explicit AboutWindow(const QVariantMap &info, QWidget *parent = nullptr);

    QString versionText() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();
    void fitHeight();

    QLabel *m_icon;
    QLabel *m_version;
};

} // namespace Optarium::Shell
