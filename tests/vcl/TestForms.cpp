/*
 * Registers TTestPart before loading the form, whose description names that class.
 */
#include "TestForms.h"

#include "vcl/FormReader.h"

TTestForm::TTestForm(QWidget* AOwner) : TForm(AOwner)
{
    RegisterClass<TTestPart>();
    InitInheritedComponent();
}
