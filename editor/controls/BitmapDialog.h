// A dialog whose client area takes the size and picture of a bitmap resource. Derived dialogs
// set the resource id and the caption before OnInitDialog runs (their constructor); the picture
// is stretched over the client area on every paint. GUI thread only.
#pragma once

#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

class CBitmapDialog : public QDialog {
    Q_OBJECT

public:
    explicit CBitmapDialog(QWidget* parent = nullptr);

    // Width and height of a bitmap resource; an empty size when there is none.
    static QSize GetBitmapSize(int resourceId);

    virtual bool OnInitDialog();
    void OnPaint(QPainter& painter, const QRect& update);
    void OnDestroy();

    bool IsReady() const { return m_ready; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    int m_bitmapId = 0;
    QString m_caption;

private:
    QImage m_picture;
    QImage m_back;
    bool m_ready = false;
};
