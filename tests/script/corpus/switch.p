// switch: case values, ranges and defaults.

main()
{
    new v = 4;
    switch (v) {
        case 1..3:
            v = 0;
        case 2:                 //! 40
            v = 1;
        case 3..3:              //! 50
            v = 2;
        default:
            v = 5;
        case 9:                 //! 15
            v = 6;
        default:                //! 16
            v = 7;
    }
    case 4:                     //! 14
    v++;
}
