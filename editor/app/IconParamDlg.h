// What the icon parameter dialogs share: the copy of the icon being edited (owned by the dialog
// from SetIcon on), its button picture and overview text, the comment, "Variation..." through the
// icon browser, the modified flag, and the frame of ApplyToIcon (the chosen variation's
// parameters, then the dialog's own values, then the comment as caption). Reads the icon database
// it is given (theQPL in the editor). GUI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "editor/app/ModalDialog.h"
#include "editor/score/BPEditGraphWnd.h"

class CArdelDBManager;
#include "seqlib/icons/IconObject.h"
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CIconParamDlg : public CModalDialog {
    Q_OBJECT

public:
    // The icon browser's answer: the chosen id, 0 for Cancel.
    using BrowseFunction = std::function<uint32_t(int status, int articulation, int variation)>;

    explicit CIconParamDlg(QWidget* parent = nullptr, CArdelDBManager* manager = nullptr);
    ~CIconParamDlg() override;

    void SetIcon(std::unique_ptr<CIconObject> icon);
    CIconObject* GetIcon() const { return m_icon.get(); }
    std::unique_ptr<CIconObject> ReleaseIcon() { return std::move(m_icon); }
    void SetBrowser(BrowseFunction browse) { m_browse = std::move(browse); }
    // The curve editor: true when it was confirmed with changes, the points then edited.
    using CurveEditFunction = std::function<bool(const QString& title, const tagBPEditGraphParams& range,
                                                 const QColor& colour, CBreakPointList& points)>;
    void SetCurveEditor(CurveEditFunction edit) { m_editCurve = std::move(edit); }

    int m_modified = 0;

    bool OnOK() override;
    // "Variation...": another variation from the browser, its preset parameters loaded.
    void OnVariation();
    // The overview text of an icon: its ID string, and for a user icon the preset it came from.
    static QString OverviewText(CArdelDBManager& manager, const CIconObject& icon);

    QLineEdit* CommentEdit() const { return m_comment; }
    QPlainTextEdit* Overview() const { return m_overview; }
    QLabel* Picture() const { return m_picture; }

protected:
    // The common controls (picture, overview, variation button, comment) as one layout.
    QLayout* MakeIconHeader();
    // Shows the icon's picture, overview and comment; then the dialog's own fields.
    void RefreshAll();
    virtual void RefreshFields() {}
    // Whether the dialog's own value edits were typed in.
    virtual bool ValuesTyped() const { return false; }
    // The note dialogs keep their copy and change its variation; the others take a new copy.
    virtual bool KeepsCopyOnVariation() const { return false; }
    // Replaces target's parameters by the copy's, then write(target), then the caption.
    bool ApplyCommon(CIconObject* target, const std::function<void(CIconObject*)>& write) const;

    // Runs the curve editor over an icon curve of length ticks; a curve too short beeps.
    bool EditCurve(const QString& title, uint32_t length, const tagBPEditGraphParams& range, const QColor& colour,
                   CBreakPointList& points);

    CArdelDBManager* m_manager;
    std::unique_ptr<CIconObject> m_icon;
    bool m_initialized = false;

private:
    BrowseFunction m_browse;
    CurveEditFunction m_editCurve;
    QLabel* m_picture = nullptr;
    QPlainTextEdit* m_overview = nullptr;
    QPushButton* m_variation = nullptr;
    QLineEdit* m_comment = nullptr;
};
