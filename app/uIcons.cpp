#include "app/uIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Silver(192, 192, 192);
const QColor Outline(64, 64, 64);

QImage Canvas() {
    QImage img(IconSize, IconSize, QImage::Format_RGB32);
    img.fill(Silver);
    return img;
}

// A sheet of paper with a folded top right corner.
void DrawPage(QPainter& P, int X, int Y, int W, int H) {
    const int f = 6;
    const QPolygon sheet({QPoint(X, Y), QPoint(X + W - f, Y), QPoint(X + W, Y + f),
                          QPoint(X + W, Y + H), QPoint(X, Y + H)});
    P.setPen(Outline);
    P.setBrush(Qt::white);
    P.drawPolygon(sheet);
    P.setBrush(QColor(220, 220, 220));
    P.drawPolygon(QPolygon({QPoint(X + W - f, Y), QPoint(X + W - f, Y + f), QPoint(X + W, Y + f)}));
    P.setPen(QColor(150, 150, 150));
    for (int y = Y + 9; y < Y + H - 2; y += 3)
        P.drawLine(X + 3, y, X + W - 4, y);
}

// A floppy disk: body, metal shutter at the top, white label at the bottom.
void DrawDisk(QPainter& P, int X, int Y, int S) {
    P.setPen(Outline);
    P.setBrush(QColor(40, 80, 160));
    P.drawPolygon(QPolygon({QPoint(X, Y), QPoint(X + S - 3, Y), QPoint(X + S, Y + 3),
                            QPoint(X + S, Y + S), QPoint(X, Y + S)}));
    P.setBrush(QColor(210, 210, 215));
    P.drawRect(X + 5, Y, S - 11, 7);
    P.setBrush(QColor(40, 80, 160));
    P.setPen(Qt::NoPen);
    P.drawRect(X + S - 10, Y + 2, 3, 4);
    P.setPen(Outline);
    P.setBrush(Qt::white);
    P.drawRect(X + 3, Y + S - 9, S - 6, 9);
}

} // namespace

QImage IconNewProject() {
    QImage img = Canvas();
    QPainter p(&img);
    DrawPage(p, 4, 2, 17, 22);
    // A green plus: something new.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 150, 50));
    p.drawRect(18, 15, 3, 11);
    p.drawRect(14, 19, 11, 3);
    return img;
}

QImage IconOpenProject() {
    QImage img = Canvas();
    QPainter p(&img);
    p.setPen(Outline);
    // Back of the folder with its tab.
    p.setBrush(QColor(214, 164, 52));
    p.drawPolygon(QPolygon(
        {QPoint(2, 5), QPoint(9, 5), QPoint(11, 7), QPoint(22, 7), QPoint(22, 22), QPoint(2, 22)}));
    // A sheet sticking out.
    p.setBrush(Qt::white);
    p.drawRect(6, 9, 14, 8);
    // The open front flap.
    p.setBrush(QColor(246, 206, 92));
    p.drawPolygon(QPolygon({QPoint(6, 12), QPoint(25, 12), QPoint(21, 22), QPoint(2, 22)}));
    return img;
}

QImage IconSaveProject() {
    QImage img = Canvas();
    QPainter p(&img);
    DrawDisk(p, 3, 3, 21);
    return img;
}

QImage IconSaveProjectAs() {
    QImage img = Canvas();
    QPainter p(&img);
    DrawDisk(p, 1, 1, 19);
    // A pencil across the lower right corner: saving under a new name.
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pencil;
    pencil.moveTo(13, 25);
    pencil.lineTo(14, 21);
    pencil.lineTo(23, 12);
    pencil.lineTo(26, 15);
    pencil.lineTo(17, 24);
    pencil.closeSubpath();
    p.setPen(QPen(Outline, 1));
    p.setBrush(QColor(240, 160, 40));
    p.drawPath(pencil);
    return img;
}

QImage IconAbout() {
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 140), 1));
    p.setBrush(QColor(40, 110, 210));
    p.drawEllipse(QRectF(2.5, 2.5, 22, 22));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(12, 6, 3, 3);  // the dot of the "i"
    p.drawRect(12, 11, 3, 9); // its stem
    p.drawRect(10, 11, 2, 2); // serif
    p.drawRect(10, 19, 7, 2); // foot
    return img;
}
