/*
 * Ownership goes to QObject: a non-null AOwner deletes the component with itself.
 */
#include "vcl/TComponent.h"

TComponent::TComponent(QObject* AOwner) : QObject(AOwner) {}

TComponent::~TComponent() = default;
