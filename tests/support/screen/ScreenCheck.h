#pragma once
// What a screenshot must show an operator. A widget is painted once more into a
// recording device that keeps every text drawn: its words, the pixel size of its
// type and where its ink lies against the area the widget may paint in. From that
// the checks below find captions drawn too small to read, cut by their widget's
// edge or by a widget over them, or shortened with an ellipsis. Drop-down lists
// are opened and their rows checked the same way.
//
// Pictures go to the folder the build names for them (<build>/screenshots).

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QWidget;

struct DrawnText
{
    QString text;
    double pixelSize = 0;  // height of the type in device pixels
    QRectF ink;            // the glyphs' tight box in the painted widget's coordinates
    bool cut = false;      // some ink lies outside the area its widget could paint in
};

class ScreenCheck
{
public:
    static constexpr int kMinPixels = 16;

    // Every text drawn when `root` paints itself with its children.
    static QList<DrawnText> textsDrawn(QWidget* root);

    // The operator's faults on `root` and its visible children, one line each:
    // texts under kMinPixels, cut, or shortened with "…"; the rows of every
    // visible drop-down list the same way, and rows in smaller type than their box.
    static QStringList unreadable(QWidget* root);

    // Whether any drawn text equals `text` (after trimming white space).
    static bool shows(const QList<DrawnText>& texts, const QString& text);
    // Captions drawn in another language than `lan`: texts that are a row of the
    // text table in another column and in no row of the column of `lan`. Texts of
    // row `exceptRow` are left out (the language list names each language in its own).
    static QStringList inOtherLanguage(const QList<DrawnText>& texts, int lan, int exceptRow = -1);
    // Texts holding Chinese characters (for pages that must show none).
    static QStringList withHan(const QList<DrawnText>& texts);

    // Share of the pixels of `area` that are (near) black, 0..1.
    static double blackShare(const QImage& image, const QRect& area);

    // The build's screenshot folder, made when missing.
    static QString folder();
    // Saves `image` as <folder>/<name>.png; the file's path, or empty on failure.
    static QString save(const QImage& image, const QString& name);
    // Language suffix of file names: zh, en, tw, ja.
    static QString lanName(int lan);
};
