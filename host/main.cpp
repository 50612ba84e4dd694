// The program's entry: the front end on standard input and output.
#include <cstdio>

#include "hote.h"

int main(int, char**)
{
    hote::demarrer_hote(stdin, stdout);
    hote::boucle_commandes();
}
