// The About box: our background picture with four texts (version, title, site label, web
// address) whose places, colours and font come from the dialog's string table; the OK button is
// shown only when its position string holds no negative value, and without it a click anywhere
// closes the box. The version is the program's own, from the build. GUI thread only.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <array>
#include <map>

#include "editor/controls/BitmapDialog.h"

class QPushButton;

class CAboutDlg : public CBitmapDialog {
    Q_OBJECT

public:
    struct TextItem {
        QString text;
        QPoint position;
        QColor colour;
    };
    enum Item { kVersion, kTitle, kSiteLabel, kWebAddress, kItemCount };

    explicit CAboutDlg(QWidget* parent = nullptr);

    // The string table (ids 10004-10031); set entries before the dialog is shown.
    std::map<int, QString> m_strings;

    bool OnInitDialog() override;
    // "Version " and the program's version.
    static QString VersionText();

    const std::array<TextItem, kItemCount>& Items() const { return m_items; }
    QPushButton* OkButton() const { return m_ok; }
    const QString& FontFace() const { return m_fontFace; }
    int FontSize() const { return m_fontSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString String(int id) const;

    std::array<TextItem, kItemCount> m_items;
    QString m_fontFace;
    int m_fontSize = 80;  // tenths of a point
    QPushButton* m_ok = nullptr;
};
