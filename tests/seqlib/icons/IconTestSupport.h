// Shared pieces of the icon tests: a temporary folder for preset files, a recorder of message
// boxes, and comparisons of break points.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/model/SequenceObject.h"

namespace icontest {

// Records every box and answers OK; restores the previous handler when it goes.
class BoxRecorder {
public:
    BoxRecorder()
    {
        m_previous = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            texts.push_back(text);
            return cx::IDOK;
        });
    }
    ~BoxRecorder() { cx::SetMessageBoxHandler(m_previous); }
    std::vector<std::string> texts;

private:
    cx::MessageBoxHandler m_previous;
};

class IconFiles : public cxtest::TestMachineRoot {
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = Root() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    BoxRecorder boxes;
};

struct Point {
    uint32_t clock;
    int value;
    uint16_t flags = 0;
    bool operator==(const Point&) const = default;
};

template <class Container>
std::vector<Point> Points(const Container& list)
{
    std::vector<Point> out;
    for (const tagBreakPoint& p : list) {
        out.push_back({p.clock, p.value, p.flags});
    }
    return out;
}

inline CBreakPointList List(std::initializer_list<Point> points)
{
    CBreakPointList list;
    for (const Point& p : points) {
        list.push_back({p.clock, static_cast<int16_t>(p.value), p.flags});
    }
    return list;
}

inline std::ostream& operator<<(std::ostream& os, const Point& p)
{
    return os << "(" << p.clock << ", " << p.value << ", 0x" << std::hex << p.flags << std::dec << ")";
}

}  // namespace icontest
