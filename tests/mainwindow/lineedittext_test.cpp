// The text interface of the window's 13 editors held against Qt's own: a
// plain QLineEdit's for the three text fields, a QSpinBox's for the ten line
// editors.  Reading answers as Qt's does; an edit takes its range as Qt's
// does, and then does what the user's own paste of its text over that range
// does.  Where ours differs from Qt's on purpose, the difference is named
// below with its reason.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QSpinBox>
#include <algorithm>
#include <functional>
#include <limits>

#include "form1_fixture.h"
#include "lineedittext.h"

namespace {

// Qt's own interfaces, of editors made before the window installs its own:
// an editor keeps the interface it was first asked for while it lives.
struct QtOwnEditors {
    QLineEdit field;
    QSpinBox spin;
};
QtOwnEditors* qtOwn = nullptr;

class QtOwnEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        qtOwn = new QtOwnEditors;
        QAccessible::queryAccessibleInterface(&qtOwn->field);
        QAccessible::queryAccessibleInterface(&qtOwn->spin);
    }
    void TearDown() override
    {
        delete qtOwn;
        qtOwn = nullptr;
    }
};
[[maybe_unused]] testing::Environment* const qtOwnEnvironment =
    testing::AddGlobalTestEnvironment(new QtOwnEnvironment);

QLineEdit* LineEditOf(QWidget* editor)
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    return edit ? edit : editor->findChild<QLineEdit*>();
}

QAccessibleInterface* Accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

std::string Str(const QString& text) { return text.toStdString(); }

// An editor of the window and the editor whose interface is Qt's own for it.
struct Pair {
    QWidget* ours;
    QWidget* qt;
};

// Text, cursor and selection: the selection runs from anchor to cursor.
struct Place {
    int anchor, cursor;
};

void Put(QWidget* editor, const QString& text, Place place)
{
    QLineEdit* edit = LineEditOf(editor);
    edit->setText(text);
    edit->setSelection(place.anchor, place.cursor - place.anchor);
}

// What the editor holds, as the user sees it.
std::string State(QWidget* editor)
{
    const QLineEdit* edit = LineEditOf(editor);
    return '"' + Str(edit->text()) + "\" cursor " + std::to_string(edit->cursorPosition()) + " selection "
        + std::to_string(edit->selectionStart()) + "+" + std::to_string(edit->selectionLength());
}

const QAccessible::TextBoundaryType kBoundaries[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary,
};

// Umlauts, "€", no text, 30 characters, a number; words and sentences for
// the boundaries.
const QString kTexts[] = {
    "", "123", "Rathaus", "Straße am Ölberg. Über die Brücke!", "Preis 2,50 € – günstig",
    "Äußere Bahnhofstraße, Gleis 12",
};

// Offsets from -2 (Qt's own reads it as the cursor's) to one past the end.
std::vector<int> Offsets(int length)
{
    std::vector<int> offsets;
    for (int offset = -2; offset <= length + 1; ++offset)
        offsets.push_back(offset);
    return offsets;
}

// Qt's own textAtOffset never comes back where a word or sentence ends at
// the text's end: it looks for the next boundary past the end.  Ours
// answers there as both answer for a character at the end: nothing
// (AtTheEndOfItsTextAnEditorHasNoWordOrSentence).
bool QtNeverAnswers(const QString& text, QAccessible::TextBoundaryType boundary, int offset, int cursor)
{
    const int place = offset == -2 ? cursor : offset;
    return !text.isEmpty() && (place == -1 || place == text.size())
        && (boundary == QAccessible::SentenceBoundary
            || (boundary == QAccessible::WordBoundary && text.back().isLetterOrNumber()));
}

// Every reading call and its answer, one line each, but where Qt's own never
// answers.  Not attributes: Qt's own reports runs of no length there, and
// Orca then reads every field without its last character; ours reports one
// run over the whole text.
std::vector<std::string> Readings(QAccessibleTextInterface* text, const QString& shown)
{
    std::vector<std::string> lines;
    const auto add = [&](const std::string& call, int number) {
        lines.push_back(call + " = " + std::to_string(number));
    };
    add("characterCount", text->characterCount());
    add("cursorPosition", text->cursorPosition());
    add("selectionCount", text->selectionCount());
    for (int index : {-1, 0, 1}) {
        int start = -9, end = -9;
        text->selection(index, &start, &end);
        add("selection(" + std::to_string(index) + ") start", start);
        add("selection(" + std::to_string(index) + ") end", end);
    }
    const int length = static_cast<int>(shown.size());
    using Reading = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
    const std::pair<const char*, Reading> readings[] = {
        {"textBeforeOffset", &QAccessibleTextInterface::textBeforeOffset},
        {"textAtOffset", &QAccessibleTextInterface::textAtOffset},
        {"textAfterOffset", &QAccessibleTextInterface::textAfterOffset},
    };
    for (int offset : Offsets(length)) {
        const std::string at = std::to_string(offset);
        for (int end : Offsets(length))
            lines.push_back("text(" + at + ", " + std::to_string(end) + ") = \"" + Str(text->text(offset, end)) + '"');
        for (QAccessible::TextBoundaryType boundary : kBoundaries) {
            for (const auto& [name, reading] : readings) {
                if (reading == &QAccessibleTextInterface::textAtOffset
                    && QtNeverAnswers(shown, boundary, offset, text->cursorPosition()))
                    continue;
                int start = -9, end = -9;
                const QString answer = (text->*reading)(offset, boundary, &start, &end);
                lines.push_back(name + ("(" + at + ", boundary " + std::to_string(boundary) + ") = \"")
                                + Str(answer) + "\" " + std::to_string(start) + ".." + std::to_string(end));
            }
        }
    }
    return lines;
}

// The differences found, a few of them shown.
struct Differences {
    std::vector<std::string> found;

    void Compare(const std::string& where, const std::string& ours, const std::string& qt)
    {
        if (ours != qt)
            found.push_back(where + ": ours " + ours + ", Qt's " + qt);
    }
    std::string Shown() const
    {
        std::string shown = std::to_string(found.size()) + " differences";
        for (std::size_t i = 0; i < std::min<std::size_t>(found.size(), 12); ++i)
            shown += "\n  " + found[i];
        return shown;
    }
};

class LineEditTextTest : public Form1Test {
protected:
    void SetUp() override
    {
        Form1Test::SetUp();
        ASSERT_NE(qtOwn, nullptr);
        // Were they ours, the test would hold ours against ours.
        for (QWidget* qt : {static_cast<QWidget*>(&qtOwn->field), static_cast<QWidget*>(&qtOwn->spin)})
            ASSERT_EQ(dynamic_cast<LineEditText*>(Accessible(qt)->textInterface()), nullptr);
    }

    // The 13 editors, each with Qt's own editor of its kind.
    std::vector<Pair> Editors() const
    {
        std::vector<Pair> editors;
        for (QLineEdit* field : {form->Edit1, form->Edit2, form->Edit3})
            editors.push_back({field, &qtOwn->field});
        for (TSpinEdit* spin : form->LinienEdits)
            editors.push_back({spin, &qtOwn->spin});
        return editors;
    }
};

TEST_F(LineEditTextTest, ReadsAsQtsOwnInterface)
{
    for (const Pair& editor : Editors()) {
        SCOPED_TRACE(Str(editor.ours->accessibleName()) + " " + editor.ours->metaObject()->className());
        ASSERT_NE(dynamic_cast<LineEditText*>(Accessible(editor.ours)->textInterface()), nullptr);
        for (const QString& text : kTexts) {
            const int length = static_cast<int>(text.size());
            const Place places[] = {
                {length, length}, {0, 0}, {length / 2, length / 2}, {std::min(1, length), length}, {length, length / 2},
            };
            for (const Place& place : places) {
                SCOPED_TRACE(testing::Message() << '"' << Str(text) << "\" anchor " << place.anchor << " cursor "
                                                << place.cursor);
                Put(editor.ours, text, place);
                Put(editor.qt, text, place);
                const auto ours = Readings(Accessible(editor.ours)->textInterface(), text);
                const auto qt = Readings(Accessible(editor.qt)->textInterface(), text);
                ASSERT_EQ(ours.size(), qt.size());
                Differences differences;
                for (std::size_t i = 0; i < ours.size(); ++i)
                    differences.Compare("reading", ours[i], qt[i]);
                EXPECT_TRUE(differences.found.empty()) << differences.Shown();

                // The one difference in reading: one run over the whole text.
                QAccessibleTextInterface* ourText = Accessible(editor.ours)->textInterface();
                for (int offset = 0; offset <= length; ++offset) {
                    int start = -9, end = -9;
                    EXPECT_EQ(ourText->attributes(offset, &start, &end), "");
                    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, length));
                }
            }
        }
    }
}

// SetValue sets the whole text through the interface itself, as UI
// Automation's SetValue does on Windows.
enum class EditCall { Delete, Insert, Replace, SetValue };

// Qt's own edits the text with QString's functions, which read three kinds
// of range their own way.  Ours changes nothing there, as Qt's own already
// does for an empty or reversed deletion and for other ranges outside the
// text; anything else would edit what the user did not mean:
// - deleteText from a negative start: QString::remove counts it from the
//   end, so deleteText(-1, 0) deletes the last character;
// - insertText beyond the end: QString::insert fills the gap with blanks;
// - replaceText over a reversed range: QString::replace puts the new text
//   in and repeats part of the old, "Rathaus" becoming "RathXthaus".
bool QtTakesTheRangeItsOwnWay(EditCall call, int start, int end, int length)
{
    switch (call) {
    case EditCall::Delete:
        return start < 0 && start < end && start + length >= 0;
    case EditCall::Insert:
        return start > length;
    case EditCall::Replace:
        return end < start && start >= 0 && start <= length;
    case EditCall::SetValue:
        return false;
    }
    return false;
}

void Call(QWidget* editor, EditCall call, int start, int end)
{
    QAccessibleEditableTextInterface* edit = Accessible(editor)->editableTextInterface();
    switch (call) {
    case EditCall::Delete:
        edit->deleteText(start, end);
        break;
    case EditCall::Insert:
        edit->insertText(start, "7");
        break;
    case EditCall::Replace:
        edit->replaceText(start, end, "7");
        break;
    case EditCall::SetValue:
        Accessible(editor)->setText(QAccessible::Value, "7");
        break;
    }
}

// Which part of the text an edit changes follows Qt's own; how the editor
// then stands (cursor, undo, signals) follows a paste, held against the
// user's own in AnEditDoesWhatTheUsersOwnPasteDoes.
TEST_F(LineEditTextTest, EditsChangeThePartOfTheTextQtsOwnChanges)
{
    for (const Pair& editor : Editors()) {
        SCOPED_TRACE(Str(editor.ours->accessibleName()) + " " + editor.ours->metaObject()->className());
        QSignalSpy edited(LineEditOf(editor.ours), &QLineEdit::textEdited);
        for (const QString& text : {QString("Rathaus"), QString("123"), QString()}) {
            const int length = static_cast<int>(text.size());
            Differences differences;
            for (EditCall call : {EditCall::Delete, EditCall::Insert, EditCall::Replace}) {
                for (int start : Offsets(length)) {
                    for (int end : Offsets(length)) {
                        if (call == EditCall::Insert && end != start)
                            continue;
                        Put(editor.ours, text, {length, length});
                        Put(editor.qt, text, {length, length});
                        edited.clear();
                        Call(editor.ours, call, start, end);
                        Call(editor.qt, call, start, end);
                        const QString qt = QtTakesTheRangeItsOwnWay(call, start, end, length)
                            ? text
                            : LineEditOf(editor.qt)->text();
                        const QString ours = LineEditOf(editor.ours)->text();
                        const std::string where = std::string(call == EditCall::Delete ? "deleteText("
                                                              : call == EditCall::Insert ? "insertText("
                                                                                         : "replaceText(")
                            + std::to_string(start) + ", " + std::to_string(end) + ") on \"" + Str(text) + '"';
                        differences.Compare(where, '"' + Str(ours) + '"', '"' + Str(qt) + '"');
                        differences.Compare(where + " textEdited", std::to_string(edited.count()),
                                            std::to_string(qt == text ? 0 : 1));
                    }
                }
            }
            EXPECT_TRUE(differences.found.empty()) << differences.Shown();
        }
    }
}

// Selection and cursor calls change nothing but selection and cursor, just
// as Qt's own do, whatever the offsets.
TEST_F(LineEditTextTest, SelectionAndCursorCallsActAsQtsOwn)
{
    using Move = std::pair<std::string, std::function<void(QAccessibleTextInterface*)>>;
    const QString text = "Rathaus";
    const int length = static_cast<int>(text.size());
    std::vector<Move> moves;
    for (int start : Offsets(length)) {
        const std::string at = std::to_string(start);
        moves.push_back({"setCursorPosition(" + at + ")", [=](auto* t) { t->setCursorPosition(start); }});
        moves.push_back({"removeSelection(" + at + ")", [=](auto* t) { t->removeSelection(start); }});
        for (int end : Offsets(length)) {
            const std::string range = at + ", " + std::to_string(end) + ")";
            moves.push_back({"setSelection(0, " + range, [=](auto* t) { t->setSelection(0, start, end); }});
            moves.push_back({"setSelection(1, " + range, [=](auto* t) { t->setSelection(1, start, end); }});
            moves.push_back({"addSelection(" + range, [=](auto* t) { t->addSelection(start, end); }});
        }
    }
    for (const Pair& editor : Editors()) {
        SCOPED_TRACE(Str(editor.ours->accessibleName()) + " " + editor.ours->metaObject()->className());
        Differences differences;
        for (const Place& from : {Place{2, 2}, Place{1, 5}, Place{5, 1}}) {
            for (const auto& [name, move] : moves) {
                Put(editor.ours, text, from);
                Put(editor.qt, text, from);
                move(Accessible(editor.ours)->textInterface());
                move(Accessible(editor.qt)->textInterface());
                differences.Compare(name + " from " + std::to_string(from.anchor) + ".." + std::to_string(from.cursor),
                                    State(editor.ours), State(editor.qt));
            }
        }
        EXPECT_TRUE(differences.found.empty()) << differences.Shown();
    }
}

// An edit by a screen reader and the user's own paste of the same text over
// the same range, each after the user typed "7" at the end.
struct PasteCase {
    int editor;  // 0 to 2: the text fields; 3 to 12: the line editors
    QString shown;
    EditCall call;
    int start, end;
    QString text;
    QString edited;  // the editor's text after the edit
    QString left;    // and after leaving the editor
    bool undoable;   // one Ctrl+Z undoes the edit
};

enum class Way { Paste, ScreenReader };

class PasteTest : public LineEditTextTest {
protected:
    // The editor's text and state after the edit, its text after leaving
    // it, and its texts after typing "8" and pressing Ctrl+Z, twice.
    std::vector<std::string> Outcome(const PasteCase& c, Way way)
    {
        QWidget* editor = Editors()[static_cast<std::size_t>(c.editor)].ours;
        QLineEdit* edit = LineEditOf(editor);
        std::vector<std::string> outcome;
        for (bool leave : {true, false}) {
            editor->setFocus();
            edit->setText(c.shown);
            QTest::keyClick(editor, Qt::Key_End);
            Type(editor, "7");
            QSignalSpy edited(edit, &QLineEdit::textEdited);
            QSignalSpy rejected(edit, &QLineEdit::inputRejected);
            const QString pasted = c.call == EditCall::Delete ? QString() : c.text;
            if (way == Way::Paste) {
                // Nothing over nothing is no paste: the user does nothing.
                if (c.start < c.end || !pasted.isEmpty()) {
                    edit->setSelection(c.start, c.end - c.start);
                    QApplication::clipboard()->setText(pasted);
                    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                }
            } else {
                QAccessibleEditableTextInterface* text = Accessible(editor)->editableTextInterface();
                if (c.call == EditCall::Delete)
                    text->deleteText(c.start, c.end);
                else if (c.call == EditCall::Insert)
                    text->insertText(c.start, c.text);
                else if (c.call == EditCall::SetValue)
                    Accessible(editor)->setText(QAccessible::Value, c.text);
                else
                    text->replaceText(c.start, c.end, c.text);
            }
            if (leave) {
                outcome.push_back(Str(edit->text()));
                outcome.push_back(State(editor) + " textEdited " + std::to_string(edited.count()) + " refused "
                                  + std::to_string(rejected.count()));
                (editor == form->Edit1 ? form->Edit2 : form->Edit1)->setFocus();
                outcome.push_back(Str(edit->text()));
            } else {
                Type(editor, "8");
                for (int undo = 0; undo < 2; ++undo) {
                    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
                    outcome.push_back(Str(edit->text()));
                }
            }
        }
        return outcome;
    }
};

TEST_F(PasteTest, AnEditDoesWhatTheUsersOwnPasteDoes)
{
    const PasteCase cases[] = {
        // An empty range deletes nothing; a range deletes just itself.
        {0, "Halt 1", EditCall::Delete, 3, 3, "", "Halt 17", "Halt 17", false},
        {0, "Halt 1", EditCall::Delete, 0, 0, "", "Halt 17", "Halt 17", false},
        {0, "Halt 1", EditCall::Delete, 5, 7, "", "Halt ", "Halt ", true},
        {0, "Halt 1", EditCall::Delete, 0, 7, "", "", "", true},
        {1, "Altstadt", EditCall::Replace, 0, 3, "Neu", "Neustadt7", "Neustadt7", true},
        // At the cursor, right after the user's own typing.
        {1, "Altstadt", EditCall::Insert, 9, 9, "-Süd", "Altstadt7-Süd", "Altstadt7-Süd", true},
        {2, "Brötchen", EditCall::Insert, 0, 0, "2 € ", "2 € Brötchen7", "2 € Brötchen7", true},
        // The record file holds Windows-1252 only: refused, as pasted.
        {2, "Brötchen", EditCall::Replace, 0, 9, "Ωmega", "Brötchen7", "Brötchen7", false},
        // The whole text set at once is a paste over all of it.
        {0, "Halt 1", EditCall::SetValue, 0, 7, "Halt 2", "Halt 2", "Halt 2", true},
        {2, "Brötchen", EditCall::SetValue, 0, 9, "Ωmega", "Brötchen7", "Brötchen7", false},
        // A decomposed umlaut is composed; the field then starts a new undo
        // history, as for a paste.
        {0, "Halt", EditCall::Insert, 1, 1, QString("a") + QChar(0x0308), "Häalt7", "Häalt7", false},
        // The line editors take any text; a number beyond the range is
        // brought into it when the editor is left.
        {3, "12", EditCall::Delete, 1, 2, "", "17", "17", true},
        {5, "12", EditCall::Replace, 0, 3, "300", "300", "255", true},
        {12, "12", EditCall::Insert, 3, 3, "abc", "127abc", "127abc", true},
        {8, "12", EditCall::Replace, 0, 3, "$FF", "$FF", "$FF", true},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "editor " << c.editor << " \"" << Str(c.shown) << "7\" call "
                                        << int(c.call) << " " << c.start << ".." << c.end << " \"" << Str(c.text)
                                        << '"');
        const auto pasted = Outcome(c, Way::Paste);
        const auto ours = Outcome(c, Way::ScreenReader);
        EXPECT_EQ(ours, pasted);
        ASSERT_EQ(ours.size(), 5u);
        EXPECT_EQ(ours[0], Str(c.edited));
        EXPECT_EQ(ours[2], Str(c.left));
        if (c.undoable) {
            // The typed "8" is undone alone, then the edit alone.
            EXPECT_EQ(ours[3], Str(c.edited));
            EXPECT_EQ(ours[4], Str(c.shown) + "7");
        }
    }
}

// Offsets far outside the text act as the nearest ones outside it do;
// nothing overflows on the way.
TEST_F(LineEditTextTest, FarOffsetsActAsNearOnesOutsideTheText)
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const QString shown = "Rathaus";
    const int length = static_cast<int>(shown.size());
    const auto near = [&](int offset) { return offset == kMin ? -3 : offset == kMax ? length + 1 : offset; };
    using Call = std::function<std::string(QWidget*, int, int)>;
    const auto text = [](QWidget* editor) { return Accessible(editor)->textInterface(); };
    const auto edit = [](QWidget* editor) { return Accessible(editor)->editableTextInterface(); };
    const std::pair<std::string, Call> calls[] = {
        {"text", [&](QWidget* e, int a, int b) { return Str(text(e)->text(a, b)); }},
        {"textAtOffset",
         [&](QWidget* e, int a, int) {
             int start = -9, end = -9;
             const QString answer = text(e)->textAtOffset(a, QAccessible::WordBoundary, &start, &end);
             return Str(answer) + " " + std::to_string(start) + ".." + std::to_string(end);
         }},
        {"characterRect",
         [&](QWidget* e, int a, int) { return std::to_string(text(e)->characterRect(a).isEmpty()); }},
        {"setSelection",
         [&](QWidget* e, int a, int b) {
             text(e)->setSelection(0, a, b);
             return State(e);
         }},
        {"setCursorPosition",
         [&](QWidget* e, int a, int) {
             text(e)->setCursorPosition(a);
             return State(e);
         }},
        {"scrollToSubstring",
         [&](QWidget* e, int a, int b) {
             text(e)->scrollToSubstring(a, b);
             return State(e);
         }},
        {"deleteText",
         [&](QWidget* e, int a, int b) {
             edit(e)->deleteText(a, b);
             return State(e);
         }},
        {"insertText",
         [&](QWidget* e, int a, int) {
             edit(e)->insertText(a, "7");
             return State(e);
         }},
        {"replaceText",
         [&](QWidget* e, int a, int b) {
             edit(e)->replaceText(a, b, "7");
             return State(e);
         }},
    };
    for (QWidget* editor : {static_cast<QWidget*>(form->Edit1), static_cast<QWidget*>(form->LinienEdits[0])}) {
        for (const auto& [name, call] : calls) {
            for (int start : {kMin, 2, kMax}) {
                for (int end : {kMin, 2, kMax}) {
                    SCOPED_TRACE(testing::Message() << name << "(" << start << ", " << end << ")");
                    Put(editor, shown, {5, 3});
                    const std::string far = call(editor, start, end);
                    Put(editor, shown, {5, 3});
                    EXPECT_EQ(far, call(editor, near(start), near(end)));
                }
            }
        }
    }
}

// A screen reader's empty or reversed deletion leaves what "Ändern" stores
// as the field shows it.
TEST_F(LineEditTextTest, AnEmptyDeletionLeavesTheRecordAsShown)
{
    Fill(2);
    form->TrackBar1->SetPosition(1);
    for (int offset : {0, 3}) {
        Accessible(form->Edit1)->editableTextInterface()->deleteText(offset, offset);
        Accessible(form->Edit1)->editableTextInterface()->deleteText(offset + 2, offset);
    }
    Click(form->Button1);
    EXPECT_EQ(Name(1), "Halt 1");
}

// Where a screen reader finds a character it finds that character again.
TEST_F(LineEditTextTest, EveryCharacterLiesWhereItsRectangleIs)
{
    for (const Pair& editor : Editors()) {
        SCOPED_TRACE(Str(editor.ours->accessibleName()) + " " + editor.ours->metaObject()->className());
        QAccessibleTextInterface* text = Accessible(editor.ours)->textInterface();
        for (const QString& shown :
             {QString("Illi 1 € – Wüstenrot"), QString("123"), QString("Äußere Bahnhofstraße")}) {
            const int length = static_cast<int>(shown.size());
            for (int cursor : {0, length}) {
                SCOPED_TRACE(testing::Message() << '"' << Str(shown) << "\" cursor " << cursor);
                Put(editor.ours, shown, {cursor, cursor});
                EXPECT_TRUE(text->characterRect(-1).isEmpty());
                EXPECT_TRUE(text->characterRect(length).isEmpty());
                for (int i = 0; i < length; ++i) {
                    const QRect rect = text->characterRect(i);
                    EXPECT_FALSE(rect.isEmpty()) << i;
                    EXPECT_EQ(text->offsetAtPoint(rect.center()), i);
                    if (i > 0) {
                        EXPECT_GT(rect.left(), text->characterRect(i - 1).right()) << i;
                    }
                }
            }
        }
    }
}

// Where Qt's own would look for a word or sentence forever, ours says there
// is none, as both say for a character at the end.
TEST_F(LineEditTextTest, AtTheEndOfItsTextAnEditorHasNoWordOrSentence)
{
    for (const Pair& editor : Editors()) {
        SCOPED_TRACE(Str(editor.ours->accessibleName()) + " " + editor.ours->metaObject()->className());
        QAccessibleTextInterface* text = Accessible(editor.ours)->textInterface();
        for (const QString& shown : kTexts) {
            const int length = static_cast<int>(shown.size());
            Put(editor.ours, shown, {length, length});
            for (QAccessible::TextBoundaryType boundary : kBoundaries) {
                for (int offset : {-2, -1, length}) {
                    if (!QtNeverAnswers(shown, boundary, offset, length))
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << '"' << Str(shown) << "\" " << offset << " boundary " << boundary);
                    int start = -9, end = -9;
                    EXPECT_EQ(text->textAtOffset(offset, boundary, &start, &end), "");
                    EXPECT_EQ(std::make_pair(start, end), std::make_pair(-1, -1));
                }
            }
        }
    }
}

}  // namespace
