// "Vibrato Setting": the automatic vibrato's defaults: on or off, the share of the note it
// covers (a fraction coded denominator << 16 | numerator), the shortest note in beats that gets
// one, and the vibrato icon it uses. The icon list comes from the icon database; a stored icon
// that is no longer there gives way to the first one, which counts as a change. GUI thread only.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "editor/app/ModalDialog.h"

class CArdelDBManager;
class QCheckBox;
class QComboBox;

struct VibratoTypeEntry {
    uint32_t id = 0;
    QString caption;  // the caption of the icon's model
    QImage picture;   // its button picture, 32 x 32
};

// Every vibrato icon of the database, presets then user icons, in the database's order.
std::vector<VibratoTypeEntry> ListVibratoTypes(CArdelDBManager& manager);

class CVibratoSettingDlg : public CModalDialog {
    Q_OBJECT

public:
    struct LengthEntry {
        const char* text;
        uint32_t code;
    };
    static constexpr std::array<LengthEntry, 4> kLengths{
        {{"50", 0x20001}, {"66", 0x30002}, {"75", 0x40003}, {"100", 0x10001}}};

    explicit CVibratoSettingDlg(QWidget* parent = nullptr);

    int m_automatic = 1;
    uint32_t m_lengthCode = 0;
    int m_minNoteBeats = 0;
    uint32_t m_iconId = 0;
    int m_modified = 0;
    std::vector<VibratoTypeEntry> m_types;  // set by the caller

    bool OnOK() override;
    void OnAutomaticClicked();
    QCheckBox* AutomaticBox() const { return m_automaticBox; }
    QComboBox* LengthList() const { return m_lengthList; }
    QComboBox* MinLengthList() const { return m_minLengthList; }
    QComboBox* TypeList() const { return m_typeList; }

protected:
    bool OnInitDialog() override;

private:
    QCheckBox* m_automaticBox;
    QComboBox* m_lengthList;
    QComboBox* m_minLengthList;
    QComboBox* m_typeList;
};
