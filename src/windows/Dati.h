#pragma once

#include "forms/Form.h"

// The reader: one page of the current book at a time, as a band that two
// scroll bars move, with four bookmarks.
class Dati : public Form {
    Q_OBJECT

public:
    Dati();

protected:
    void createControls(FormWidget* window) override;
};

Dati& dati();
