#pragma once
// A flat picture button for the toolbar: it takes a light blue colour while the pointer is over
// it and a slightly darker one while pressed; one colour of its picture is transparent.

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QString>

class TIconButton : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QImage Picture READ GetPicture WRITE SetPicture)
    Q_PROPERTY(QColor Alpha READ GetAlpha WRITE SetAlpha)
    Q_PROPERTY(QString Caption MEMBER Caption)
public:
    explicit TIconButton(QWidget* Owner = nullptr);

    static const QColor HoverColor;
    static const QColor PressedColor;

    QColor SavedColor;
    QColor PressColor;
    QColor Alpha = QColor(192, 192, 192);
    QImage Picture;
    // The picture scaled to the button less one pixel on each side, Alpha made transparent.
    QPixmap Buffer;
    QString Caption; // kept for the owner, never drawn

    const QImage& GetPicture() const { return Picture; }
    void SetPicture(const QImage& Img);
    QColor GetAlpha() const { return Alpha; }
    void SetAlpha(const QColor& C);

    // The background colour (the button's palette window colour).
    QColor Color() const;
    void SetColor(const QColor& C);

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void RebuildBuffer();
    bool Hovering = false;
};
