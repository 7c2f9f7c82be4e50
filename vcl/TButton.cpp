#include "vcl/TButton.h"

#include "vcl/Exception.h"

TButton::TButton(QWidget* AOwner) : QPushButton(AOwner)
{
    // Outside a QDialog autoDefault is off by default; with it on, QPushButton already does
    // what we need: Enter clicks the focused button and it is drawn as default while focused.
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, [this] {
        try {
            emit OnClick(this);
        } catch (...) {
            HandleCurrentException();
        }
    });
}
