// A window named MainForm with its pin registry; components are created in it
// by the tests, and properties are read as the description loader reads them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TComponent.h"
#include "TFiler.h"
#include "TOWPinRegistry.h"
#include "TPropertyReader.h"

class TRegistryTest : public ::testing::Test {
 protected:
  TRegistryTest() { FWindow->SetName("MainForm"); }
  ~TRegistryTest() override {
    TOWPinRegistry::Release(FWindow.get());
    FWindow.reset();
  }

  TOWPinRegistry& Registry() { return TOWPinRegistry::ForRoot(FWindow.get()); }

  // Reads one stored value, written by Write, into Obj's (dotted) property.
  void ReadProp(TPersistent& Obj, const std::string& Name,
                const std::function<void(TWriter&)>& Write) {
    TWriter w;
    Write(w);
    TReader r(w.Data());
    r.SetRoot(FWindow.get());
    ReadPropertyValue(Obj, Name, r);
  }

  static void Ident(TWriter& W, const std::string& Path) { W.WriteIdent(Path); }
  static void MemberPath(TWriter& W, const std::string& Ident, const std::string& Display) {
    W.WriteListBegin();
    W.WriteIdent(Ident);
    W.WriteString(Display);
    W.WriteListEnd();
  }

  TComponentPtr<TComponent> FWindow{new TComponent(nullptr)};
};
