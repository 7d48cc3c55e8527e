// Anchor of the module test kit.
