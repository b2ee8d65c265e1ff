// An expression icon of a song (note attack, transition, release, vibrato, dynamics, singer):
// its status (kind), articulation, variation, names and length in ticks. A track owns the
// icon objects its records refer to by handle and deletes them through the virtual destructor.
// One thread at a time; no failures.
#pragma once

#include <cstdint>
#include <string>

#include "seqlib/model/SeqObject.h"

class TRUX_API CIconObject : public CObject {
public:
    CIconObject() = default;
    CIconObject(int status, int articulation, int variation)
        : m_status(status), m_articulation(articulation), m_variation(variation) {}

    // Nonzero when the icon covers a stretch of time rather than a point.
    virtual int IsContinuance() const { return 0; }

    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    int GetArticulation() const { return m_articulation; }
    void SetArticulation(int articulation) { m_articulation = articulation; }
    int GetVariation() const { return m_variation; }
    void SetVariation(int variation) { m_variation = variation; }
    int GetOriginalVariation() const { return m_originalVariation; }
    void SetOriginalVariation(int variation) { m_originalVariation = variation; }
    const std::string& GetIDString() const { return m_idString; }
    void SetIDString(const std::string& id) { m_idString = id; }
    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const std::string& caption) { m_caption = caption; }
    uint32_t GetLength() const { return m_length; }
    void SetLength(uint32_t length) { m_length = length; }

private:
    int m_status = 0;
    int m_articulation = 0;
    int m_variation = 0;
    std::string m_idString;
    int m_originalVariation = 0;
    std::string m_caption;
    uint32_t m_length = 0;
};
