// Anchor of the modelling library.
