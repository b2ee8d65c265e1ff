// The icon parts of a note item: a view on the note's head, tail or vibrato icon object (the
// track's icon map owns the object) with a flag word of its own, so that one icon can be
// selected, marked invalid or marked for deletion. User-interface thread only; describing an
// icon of the wrong kind answers 0.
#pragma once

#include <cstdint>

#include "editor/model/PexEvents.h"

class CIconObject;

class CEditIcon {
public:
    explicit CEditIcon(CIconObject* icon) : m_icon(icon) {}
    virtual ~CEditIcon() = default;
    CEditIcon(const CEditIcon&) = delete;
    CEditIcon& operator=(const CEditIcon&) = delete;

    CIconObject* GetIconObject() const { return m_icon; }
    uint32_t GetFlags(uint32_t mask = 0xFFFFFFFF) const { return m_flags & mask; }
    int ModifyFlags(uint32_t set, uint32_t clear)
    {
        m_flags = (m_flags & ~clear) | set;
        return 1;
    }

    // Attack, transition and release icons (status 1..3); 0 for another kind.
    virtual int DescribeParameter(tagPexIcon* description) const;
    virtual int ConstructParameter(const tagPexIcon* description);

protected:
    int Describe(tagPexIcon* description, bool kindOk) const;
    int Construct(const tagPexIcon* description, bool kindOk);

    CIconObject* m_icon;
    uint32_t m_flags = 0;
};

class CEditVibratoIcon : public CEditIcon {
public:
    CEditVibratoIcon(CIconObject* icon, uint32_t delay) : CEditIcon(icon), m_delay(delay) {}

    uint32_t GetDelay() const { return m_delay; }
    void SetDelay(uint32_t delay) { m_delay = delay; }

    // Vibrato icons (status 4) only; the delay travels with the note's description.
    int DescribeParameter(tagPexIcon* description) const override;
    int ConstructParameter(const tagPexIcon* description) override;

private:
    uint32_t m_delay;
};
