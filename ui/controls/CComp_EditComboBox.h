#pragma once
// Editable combo box of the dialog kit: focus selects the whole text, so that
// typing replaces it; Return on the box itself is ignored (it would add the
// text as a new item); a press on the box emits click(). Its drop-down arrow is
// as high as the box.

#include <QComboBox>

class CComp_EditComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CComp_EditComboBox(QWidget* parent);

    // The box's style sheet for a box of the given height.
    static QString sheetFor(int height);

signals:
    void click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
