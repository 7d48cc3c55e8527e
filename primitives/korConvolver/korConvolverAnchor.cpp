// Anchor of the convolution library.
