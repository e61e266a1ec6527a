#include "lineedittext.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QValidator>

void LineEditText::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && Edit()->hasSelectedText()) {
        *startOffset = Edit()->selectionStart();
        *endOffset = Edit()->selectionEnd();
    }
}

int LineEditText::selectionCount() const { return Edit()->hasSelectedText() ? 1 : 0; }

void LineEditText::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void LineEditText::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        Edit()->deselect();
}

void LineEditText::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        Edit()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditText::cursorPosition() const { return Edit()->cursorPosition(); }

void LineEditText::setCursorPosition(int position) { Edit()->setCursorPosition(position); }

// The text as shown: a password field shows no password.
QString LineEditText::text(int startOffset, int endOffset) const
{
    return Edit()->displayText().mid(startOffset, endOffset - startOffset);
}

int LineEditText::characterCount() const { return static_cast<int>(Edit()->displayText().size()); }

// Measured from the cursor, the one place whose position QLineEdit tells.
QRect LineEditText::characterRect(int offset) const
{
    const QLineEdit* edit = Edit();
    const QString shown = edit->displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics metrics = edit->fontMetrics();
    const int x = cursor.x() + metrics.horizontalAdvance(shown.left(offset))
        - metrics.horizontalAdvance(shown.left(edit->cursorPosition()));
    const QRect rect(x, cursor.y(), metrics.horizontalAdvance(shown.at(offset)), cursor.height());
    return QRect(edit->mapToGlobal(rect.topLeft()), rect.size());
}

int LineEditText::offsetAtPoint(const QPoint& point) const
{
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
}

void LineEditText::scrollToSubstring(int startIndex, int endIndex)
{
    Edit()->setCursorPosition(endIndex);
    Edit()->setCursorPosition(startIndex);
}

// The text has no attributes: one run covers all of it.
QString LineEditText::attributes(int offset, int* startOffset, int* endOffset) const
{
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

// Edits go through the editor as typing does, so its validator decides.
void LineEditText::deleteText(int startOffset, int endOffset)
{
    Edit()->setSelection(startOffset, endOffset - startOffset);
    Edit()->del();
}

void LineEditText::insertText(int offset, const QString& text)
{
    Edit()->setCursorPosition(offset);
    Edit()->insert(text);
}

void LineEditText::replaceText(int startOffset, int endOffset, const QString& text)
{
    Edit()->setSelection(startOffset, endOffset - startOffset);
    Edit()->insert(text);
}

void LineEditText::AddEditState(QAccessible::State& state) const
{
    if (Edit()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    if (Edit()->echoMode() != QLineEdit::Normal)
        state.passwordEdit = true;
    state.selectableText = true;
}

void* LineEditText::TextInterfaceCast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return nullptr;
}

namespace {

class LineEditAccessible : public QAccessibleWidget, public LineEditText {
public:
    explicit LineEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (void* text = TextInterfaceCast(type))
            return text;
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        AddEditState(state);
        return state;
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return Edit()->displayText();
        return QAccessibleWidget::text(type);
    }
    // As a paste would: a text the validator refuses leaves the field as it is.
    void setText(QAccessible::Text type, const QString& text) override
    {
        if (type != QAccessible::Value) {
            QAccessibleWidget::setText(type, text);
            return;
        }
        QString checked = text;
        int position = 0;
        if (const QValidator* validator = Edit()->validator();
            validator && validator->validate(checked, position) != QValidator::Acceptable)
            return;
        Edit()->setText(checked);
    }

protected:
    QLineEdit* Edit() const override { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* MakeLineEditAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(QLineEdit::staticMetaObject.className())
        && object->objectName() != QLatin1String("qt_spinbox_lineedit"))
        return new LineEditAccessible(static_cast<QLineEdit*>(object));
    return nullptr;
}

}  // namespace

void InstallLineEditAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(MakeLineEditAccessible);
        return true;
    }();
    (void)installed;
}
