// "Icon Browser": the variations of one icon kind and articulation with their button pictures
// and comments, the given one selected; crescendo and decrescendo are listed together so that
// one can become the other. The chosen icon id comes back after IDOK. Reads the icon database
// it is given (theQPL in the editor). GUI thread only.
#pragma once

#include <QTreeWidget>
#include <cstdint>

#include "editor/app/ModalDialog.h"

class CArdelDBManager;

class CIconBrowserList : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int kControlId = 1068;
    explicit CIconBrowserList(QWidget* parent = nullptr);
    // The id of the first selected row, 0 without one.
    uint32_t SelectedId() const;
};

class CIconBrowserDlg : public CModalDialog {
    Q_OBJECT

public:
    explicit CIconBrowserDlg(QWidget* parent = nullptr, CArdelDBManager* manager = nullptr);

    void SetIcon(int status, int articulation, int variation);
    uint32_t GetIconId() const { return m_iconId; }

    bool OnOK() override;
    void OnDoubleClick();
    CIconBrowserList* List() const { return m_list; }

protected:
    bool OnInitDialog() override;

private:
    // Lists one kind and articulation; false when a picture or an overview is missing.
    bool Fill(int status, int articulation, int preselect);

    CArdelDBManager* m_manager;
    CIconBrowserList* m_list;
    int m_status = 0;
    int m_articulation = 0;
    int m_variation = 0;
    uint32_t m_iconId = 0;
};
