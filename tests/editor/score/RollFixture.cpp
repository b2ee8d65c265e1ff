/*
 * Builds the roll tests' shared pieces. These are a skin whose images are each one flat colour, an
 * owner whose scroll steps move the ruler and the roll, and a rig that wires the ruler, a sequence
 * and the roll. Two helpers paint the roll into an image. The rig's constructor calls the roll's
 * Init before SetRects and SetSequence. AddTrack appends a built track object to the sequence and
 * builds one roll track for it.
 */
#include "RollFixture.h"

#include <QPainter>

#include "../model/TrackFixture.h"

namespace cxtest {

namespace {

QImage Flat(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

}  // namespace

FlatRollSkin::FlatRollSkin()
{
    roll.bitmaps[0] = Flat(123, 120, kFlatKeyboard);
    // Three note image lists with cells 4, 8 and 4 pixels wide. Each strip holds 16 colours x 3
    // states, with cell (colour * 3 + state) * w. For example, colour 2 in state 1 is cell 7, at x
    // 28 in a 4-wide list.
    const int widths[3] = {4, 8, 4};
    for (size_t list = 0; list < 3; ++list) {
        const int w = widths[list];
        QImage strip(w * 48, 8, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&strip);
        for (int colour = 0; colour < 16; ++colour) {
            for (int state = 0; state < 3; ++state) {
                p.fillRect(QRect((colour * 3 + state) * w, 0, w, 8), QColor(FlatNote(colour, state)));
            }
        }
        p.end();
        notes.lists[list] = CImageList(QSize(w, 8));
        notes.lists[list].Add(strip);
    }
    for (int colour = 0; colour < 16; ++colour) notes.colours[static_cast<size_t>(colour)] = FlatTrackColour(colour);
    score.colours = {kFlatBorder, kFlatBackground, kFlatHorzGrid, kFlatBar, kFlatBeat, kFlatGrid};
    score.stripeHorzGrid = true;
    score.showVertGrid = false;
}

void FakeRollOwner::ScrollStep(int dx, int dy)
{
    // Each step is recorded first, so tests can count steps. A horizontal step moves the ruler 30
    // pixels and a vertical step 20, never below 0.
    scrolls.emplace_back(dx, dy);
    if (ruler && dx) ruler->m_scrollPos = std::max(0, ruler->m_scrollPos + dx * 30);
    if (roll && dy) roll->SetVerticalScroll(std::max(0, roll->GetVerticalScroll() + dy * 20));
}

RollRig::RollRig() : rig(MakeMaster({}, {}), 96, 60, 4, 1600)
{
    rig.ruler.SetLayout(QRect(142, 0, 1600, CTimeRuler::kHeight));
    owner.undoTarget = &rig.owner;
    owner.ruler = &rig.ruler;
    owner.roll = &roll;
    sequence.Create(rig.master.get());
    roll.Init(&owner, &rig.ruler, &skin);
    roll.SetRects(rollRect, keyboardRect);
    roll.SetSequence(&sequence);
}

CEditTrack* RollRig::AddTrack(TrackBuilder& builder)
{
    sequence.AddObject(builder.Build().release());
    // The new track takes the next index, so earlier tracks keep theirs.
    const int index = roll.GetTrackCount();
    roll.BuildTracks(&sequence, index, 1);
    // The first track becomes current only when none is, so later tracks do not take over.
    if (!roll.GetCurrentTrack()) roll.SetCurrentTrack(roll.GetTrackAt(0), false);
    return roll.GetTrackAt(index);
}

QImage RollRig::Paint()
{
    // The image reaches 20 pixels past the roll's right and bottom edges, so anything drawn
    // outside the roll shows in it.
    QImage image(rollRect.right() + 20, rollRect.bottom() + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    roll.DrawBackground(p);
    roll.Draw(p);
    return image;
}

QImage RollRig::PaintComposite()
{
    QImage image(rollRect.right() + 20, rollRect.bottom() + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    roll.DrawComposite(p, image.size());
    return image;
}

}  // namespace cxtest
