// Anchor of the module-base library.
