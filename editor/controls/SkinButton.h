// A push button drawn from four pictures that the skin manager owns: normal, pressed, focused
// and disabled (a missing one falls back to the normal picture). The button never copies or
// frees them; after a skin change its owner calls SetBitmaps again. GUI thread only.
#pragma once

#include <QAbstractButton>
#include <array>

class QImage;

class CSkinButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CSkinButton(QWidget* parent = nullptr);
    ~CSkinButton() override;

    // A null pointer leaves that picture empty.
    void SetBitmaps(const QImage* normal, const QImage* pressed, const QImage* focused, const QImage* disabled);
    // The picture the button shows in its present state; null when it has none.
    const QImage* CurrentBitmap() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum { kNormal, kPressed, kFocused, kDisabled };
    std::array<const QImage*, 4> m_bitmaps{};
};
