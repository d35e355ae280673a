#pragma once
#include "catalogues/kat.h"

// "Категории услуг": service categories (KATUSL, right SKU). Opened from the main menu only; its closing step
// is the plain one.
class TKatUsl : public TKatList {
    Q_OBJECT
public:
    explicit TKatUsl(QWidget *parent = nullptr);
    // Returns the key of the category the window stood on when it closed (or the one saved last; 0 for none).
    static int Execute(QWidget *parent, const QString &fromMod);
};
