#include "language.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QLocale German()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

// The file list as Qt's file system model gives it, with sizes and dates
// written in German: "6 Byte", "3,67 KiB", "15.12.26 11:07".
class GermanFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The columns of QFileSystemModel.
        constexpr int sizeColumn = 1;
        constexpr int dateColumn = 3;
        if (role == Qt::DisplayRole) {
            const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
            const QModelIndex source = mapToSource(index);
            if (index.column() == sizeColumn && !files->isDir(source))
                return SizeText(files->size(source));
            if (index.column() == dateColumn)
                return German().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static QString SizeText(qint64 bytes)
    {
        // Qt's German says "1 Bytes"; the unit stays "Byte" for any count.
        if (bytes < 1024)
            return German().toString(bytes) + QStringLiteral(" Byte");
        return German().formattedDataSize(bytes);
    }
};

}  // namespace

void UseGermanLanguage()
{
    // Qt's own dialogs and buttons speak German.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    // Numbers, sizes and dates that Qt writes for the program.  The window's
    // own numbers are written without the locale and stay as they are.
    QLocale::setDefault(German());
}

void ShowFileListInGerman(QFileDialog* dialog)
{
    dialog->setProxyModel(new GermanFileList(dialog));
}
