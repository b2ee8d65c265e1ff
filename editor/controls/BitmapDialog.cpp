/*
 * Shows a bitmap resource as a dialog's whole client area. showEvent runs OnInitDialog while
 * m_ready is false; that loads the picture, fixes the dialog to its size and allocates a back
 * image. Each paint fills the back image with the window colour, stretches the picture over it and
 * copies only the updated part to the screen. Closing drops the back image and clears m_ready, so
 * the next show loads everything again.
 */
#include "editor/controls/BitmapDialog.h"

#include <QPaintEvent>
#include <QPainter>

#include "editor/controls/ResourceTable.h"

CBitmapDialog::CBitmapDialog(QWidget* parent) : QDialog(parent) {}

QSize CBitmapDialog::GetBitmapSize(int resourceId)
{
    const QImage picture = LoadBitmapResource(resourceId);
    return picture.isNull() ? QSize() : picture.size();
}

bool CBitmapDialog::OnInitDialog()
{
    m_picture = LoadBitmapResource(m_bitmapId);
    if (!m_picture.isNull()) setFixedSize(m_picture.size());
    setWindowTitle(m_caption);
    // Allocated after setFixedSize so it matches the final size; a missing picture leaves the
    // dialog at whatever size it had.
    m_back = QImage(size(), QImage::Format_RGB32);
    m_ready = true;
    return true;
}

void CBitmapDialog::OnPaint(QPainter& painter, const QRect& update)
{
    if (!m_ready) return;
    // Without a picture the size is not fixed, so a resize needs a new back image before drawing.
    if (m_back.size() != size()) m_back = QImage(size(), QImage::Format_RGB32);
    {
        QPainter back(&m_back);
        back.fillRect(m_back.rect(), palette().color(QPalette::Window));
        if (!m_picture.isNull()) back.drawImage(m_back.rect(), m_picture);
    }
    // Only the update rectangle is copied, at the same coordinates in source and target.
    painter.drawImage(update, m_back, update);
}

void CBitmapDialog::OnDestroy()
{
    m_back = QImage();
    m_ready = false;
}

void CBitmapDialog::showEvent(QShowEvent* event)
{
    if (!m_ready) OnInitDialog();
    QDialog::showEvent(event);
}

void CBitmapDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    OnPaint(painter, event->rect());
}

void CBitmapDialog::closeEvent(QCloseEvent* event)
{
    OnDestroy();
    QDialog::closeEvent(event);
}
