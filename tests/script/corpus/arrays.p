// Indexing: cells, packed characters, constant and variable indexes.

new cells[4] = [1, 2, 3, 4];
new chars{8} = "packed";

// An open parameter has no size to give; a known one does.
width(const v[], const w[4])
{
    new n = sizeof w;
#if sizeof v == 0
    n++;
#endif
    return n + sizeof v;        //! 224
}

main()
{
    new i = 2;
    cells[1] = cells[1];        //! 226
    cells[i] = cells[i];
    i = i;                      //! 226
    cells[4] = 0;               //! 32
    i = chars{3} + cells{0};    //! 229
    i = i[0];                   //! 28
    cells[i]++;
    --cells[0];
    i = width(cells, cells);
    return cells + 1;           //! 33
}
