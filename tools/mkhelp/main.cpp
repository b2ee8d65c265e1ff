// mkhelp: writes a Markdown file as one HTML page, with the pictures it shows copied beside it.
//   mkhelp IN.md OUT.html
// Qt's Markdown reader does the conversion; a picture named by a relative path is copied to the
// same relative path beside the page, so that the page shows it from the help folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <cstdio>

namespace {

// Relative picture paths the document shows.
QSet<QString> Pictures(const QTextDocument& document)
{
    QSet<QString> names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QString name = format.toImageFormat().name();
            if (!name.isEmpty() && QDir::isRelativePath(name) && !name.contains(QLatin1String(".."))) names.insert(name);
        }
    }
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkhelp IN.md OUT.html\n");
        return 2;
    }
    // Fonts and layout need a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkhelp: cannot read %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(in.readAll()));
    const QString title = document.begin().text();
    document.setMetaInformation(QTextDocument::DocumentTitle, title);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(document.toHtml().toUtf8()) < 0) {
        std::fprintf(stderr, "mkhelp: cannot write %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    const QDir from = QFileInfo(in).dir();
    const QDir to = QFileInfo(out).dir();
    for (const QString& name : Pictures(document)) {
        const QString source = from.filePath(name);
        if (!QFileInfo::exists(source)) continue;
        const QString target = to.filePath(name);
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (!QFile::copy(source, target)) {
            std::fprintf(stderr, "mkhelp: cannot copy %s to %s\n", qPrintable(source), qPrintable(target));
            return 1;
        }
    }
    return 0;
}
