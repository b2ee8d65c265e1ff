// "Icon Property": what the palette knows of an icon, shown read-only: its name, developer,
// singer, comment and whether it is a user icon. GUI thread only.
#pragma once

#include <QString>

#include "editor/app/ModalDialog.h"

class CIconObject;

class CIconPropertyDlg : public CModalDialog {
    Q_OBJECT

public:
    explicit CIconPropertyDlg(QWidget* parent = nullptr);

    void SetIconName(const QString& text) { m_name = text; }
    void SetDeveloperName(const QString& text) { m_developer = text; }
    void SetSingerName(const QString& text) { m_singer = text; }
    void SetComment(const QString& text) { m_comment = text; }
    void SetUserIcon(const QString& text) { m_userIcon = text; }
    // Fills the five texts from an icon of the database: expression icons give developer and
    // singer, dynamics icons none and "non".
    void SetFromIcon(const CIconObject& icon, const QString& idString);

    QString Text(int id) const;

protected:
    bool OnInitDialog() override;

private:
    QString m_name = QStringLiteral("---");
    QString m_developer = QStringLiteral("Generic");
    QString m_singer = QStringLiteral("Generic");
    QString m_comment = QStringLiteral("---");
    QString m_userIcon = QStringLiteral("---");
};
