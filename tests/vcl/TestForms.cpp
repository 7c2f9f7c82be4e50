#include "TestForms.h"

#include "FormReader.h"

TTestForm::TTestForm(QWidget* AOwner) : TForm(AOwner)
{
    RegisterClass<TTestPart>();
    InitInheritedComponent();
}
