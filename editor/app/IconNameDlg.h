// "Setup Icon Name": the name (up to 32 characters) and comment (up to 64) under which an edited
// icon becomes a user icon. A preset's name of the same kind is refused; a user icon's name may
// be taken over after the user agrees (the overwrite flag). GUI thread only.
#pragma once

#include <QString>

#include "editor/app/ModalDialog.h"

class CCrossReferenceMap;
class QLineEdit;

class CIconNameDlg : public CModalDialog {
    Q_OBJECT

public:
    static constexpr int kNameChars = 32;
    static constexpr int kCommentChars = 64;

    explicit CIconNameDlg(QWidget* parent = nullptr);

    QString m_name;
    QString m_comment;
    const CCrossReferenceMap* m_names = nullptr;  // borrowed: names in use for this kind and articulation
    int m_overwrite = 0;

    bool OnOK() override;
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* CommentEdit() const { return m_commentEdit; }

protected:
    bool OnInitDialog() override;

private:
    void SelectName();

    QLineEdit* m_nameEdit;
    QLineEdit* m_commentEdit;
};
