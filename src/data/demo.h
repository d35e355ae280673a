#pragma once
class TDM;
namespace demo {
// A small living shop: clients, goods with categories and storage places, services, orders with goods lines in
// every state (some due today, some overdue), service lines and payments, and a default late-fee rule. Dates are
// around today.
void FillDemo(TDM &dm);
} // namespace demo
