// The window's language: English by default, exactly the texts it has
// always had; Simplified Chinese when the locale is zh_CN.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTranslator>
#include <memory>
#include <set>

#include "app/AppTranslation.h"
#include "app/PlanView.h"
#include "app/Unit_about.h"
#include "gui_helpers.h"
#include "interchange/qt/Unit4.h"
#include "link/qt/ComPort.h"
#include "link/qt/Unit3.h"

namespace {

// Every text a widget tree shows: captions, labels, buttons, group boxes,
// list and combo box entries, menu items and their hints.
void Collect(QWidget* root, std::set<QString>& out) {
    auto add = [&out](const QString& s) {
        if (!s.trimmed().isEmpty()) out.insert(s);
    };
    add(root->windowTitle());
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i) add(list->item(i)->text());
        add(w->toolTip());
        add(w->statusTip());
        for (QAction* a : w->actions()) {
            add(a->text());
            add(a->toolTip());
            add(a->statusTip());
            if (a->menu()) add(a->menu()->title());
        }
    }
}

// The texts of the main window, its plan view, the About box, the settings
// dialog of a transfer and the export format dialog.
std::set<QString> WindowTexts() {
    std::set<QString> texts;
    QTemporaryDir dir;
    Harness h;
    Collect(&h.form, texts);
    PlanViewMenu* menu = InstallPlanViewMenu(h.form);
    menu->MenuPlanViewClick();
    if (menu->View()) Collect(menu->View(), texts);
    {
        TAboutBox about(&h.form);
        Collect(&about, texts);
    }
    {
        TComPort port;
        TForm3 settings(port, h.form.Doc(), false, dir.filePath("Commpara").toStdString(), &h.form);
        Collect(&settings, texts);
    }
    {
        TForm4 format(&h.form, dir.filePath("Commpara").toStdString());
        Collect(&format, texts);
    }
    return texts;
}

QString EnglishTextsFile() { return QStringLiteral(TSLINK_TEST_DATA "/ui/english-texts.txt"); }

TEST(InterfaceLanguage, EnglishTextsAreUnchanged) {
    const std::set<QString> texts = WindowTexts();
    QStringList shown;
    for (const QString& t : texts) shown << QString(t).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    if (qEnvironmentVariableIsSet("TSLINK_WRITE_ENGLISH_TEXTS")) {
        QFile f(EnglishTextsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((shown.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    QFile f(EnglishTextsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(shown, expected);
}

// Under zh_CN every text is Chinese but the column names, numbers and
// names that stay as they are in any language; back in English, the
// English texts again.
TEST(InterfaceLanguage, SimplifiedChineseUnderZhCN) {
    const std::set<QString> english = WindowTexts();
    ASSERT_TRUE(InstallTranslations(*QCoreApplication::instance(), QLocale(QLocale::Chinese, QLocale::China)));
    const std::set<QString> chinese = WindowTexts();
    RemoveTranslations(*QCoreApplication::instance());
    std::set<QString> same;
    for (const QString& t : chinese)
        if (english.count(t)) same.insert(t);
    const std::set<QString> kept = {QStringLiteral("N"),    QStringLiteral("E"),     QStringLiteral("Z"),
                                    QStringLiteral("600"),  QStringLiteral("1200"),  QStringLiteral("2400"),
                                    QStringLiteral("4800"), QStringLiteral("9600"),  QStringLiteral("19200"),
                                    QStringLiteral("关于"), QStringLiteral("ttyS0")};
    std::set<QString> unexpected;
    for (const QString& t : same)
        if (!kept.count(t) && !t.startsWith(QStringLiteral("tty"))) unexpected.insert(t);
    EXPECT_TRUE(unexpected.empty()) << QStringList(unexpected.begin(), unexpected.end()).join(QLatin1Char('|')).toStdString();
    // A few as a surveyor reads them.
    for (const char* t : {"文件(&F)", "新建(&N)", "通讯(&C)", "下载(&D)...", "平面图", "坐标单位换算为", "波特率",
                          "定义导出格式", "Job1--全站仪坐标数据文件", "总数:"})
        EXPECT_TRUE(chinese.count(QString::fromUtf8(t))) << t;
    EXPECT_EQ(WindowTexts(), english);
}

// A message in Chinese, and the buttons of Qt's own message box with it.
TEST(InterfaceLanguage, MessagesAndStandardButtonsInChinese) {
    ASSERT_TRUE(InstallTranslations(*QCoreApplication::instance(), QLocale(QLocale::Chinese, QLocale::China)));
    {
        Harness h;
        h.form.SetCell(0, 1, "P1");
        h.form.SetCell(1, 1, "1");
        h.form.SetCell(2, 1, "2");
        h.form.Button_SortClick();
        h.form.Edit1->setText(QStringLiteral("Q"));
        h.form.Button_FindClick();
        ASSERT_EQ(h.prompter.messages.size(), 1u);
        EXPECT_EQ(h.prompter.messages[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(h.prompter.messages[0].text, QStringLiteral("没有找到匹配的记录。"));
        // The steps of the history by their Chinese names.
        h.form.ClearCurrentRow();
        EXPECT_EQ(h.form.MenuUndo->text(), QStringLiteral("撤销(&U) 删除第 1 行"));
        h.form.MenuUndoClick();
        EXPECT_EQ(h.form.MenuRedo->text(), QStringLiteral("重做(&R) 删除第 1 行"));
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
    RemoveTranslations(*QCoreApplication::instance());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    Harness english;
    english.form.SetCell(0, 2, "P2");
    ASSERT_TRUE(english.form.SetCurrentCell(0, 2));
    english.form.ClearCurrentRow();
    EXPECT_EQ(english.form.MenuUndo->text(), QStringLiteral("&Undo Erase row 2"));
}

}  // namespace
