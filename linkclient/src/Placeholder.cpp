// Replaced as the link client arrives.
